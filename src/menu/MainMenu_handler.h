#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"

namespace pc {

class AudioClip;
class AudioSource;
class SceneLoad;
class SceneObject;
class UIButton;
class UIImage;
class UIPanel;
class UIText;

// What the garage asks for one car: its price, video goal, the stored key of its
// unlock and its lock message. The scene fills one per display car from the car
// table, in the same order.
struct GarageCar {
  std::string name;
  // Cash that unlocks it; 0 with an empty key for the free first car.
  int price = 0;
  // Videos watched in all that unlock it; 0: none.
  int videoGoal = 0;
  // Holds 1 once the car is unlocked; empty: always unlocked.
  std::string unlockKey;
  std::string lockMessage;
};

// The controller of the first scene, "Garage": the start panel, the main menu,
// the background load of the city with its activation held until Play, the sound
// switch, the quit dialog, the store links and the animated message box; and the
// garage, where the player browses the display cars, unlocks them with cash, with
// rewarded videos or (car 1) by rating the game, and selects one for the next drive.
//
// Every reference is set by the scene. Progress is read from and written to the
// saved progress at once, never kept. Main thread only; the delayed calls and the
// advert routine run on the scaled game clock.
class MainMenu_handler : public Component {
 public:
  // [Units: s]
  static constexpr float kLoadDelay = 0.5f;
  static constexpr float kStartPanelSeconds = 5.0f;
  static constexpr float kMessageSeconds = 3.0f;
  static constexpr float kAdvertLead = 2.0f;
  static constexpr float kAdvertTail = 1.0f;
  static constexpr float kClickVolume = 0.75f;
  // Cash the cash reward adds.
  static constexpr int kVideoCashReward = 500;
  static constexpr const char* kDrivingScene = "GamePlay";

  static constexpr const char* kNotEnoughCash = "You don't have enough cash";
  static constexpr const char* kCarUnlocked = "Player car unlocked";
  static constexpr const char* kCarSelected = "Player car selected";

  // The one controller of the scene, set when it wakes (the last one wins).
  static inline Ref<MainMenu_handler> instance;

  // The background load of the driving scene, held before activation.
  std::shared_ptr<SceneLoad> async;
  Ref<UIPanel> Laoding_panel;
  Ref<UIPanel> MainMenu_Panel;
  Ref<UIPanel> GaragePanel;
  Ref<UIPanel> Quit_panel;
  Ref<UIPanel> startpanel;
  Ref<UIButton> buy_button;
  Ref<UIImage> SoundOn;
  Ref<UIButton> car_select_button;
  Ref<UIPanel> loading_advert_panel;
  Ref<UIPanel> rate_to_unlock;
  Ref<SceneObject> MainCamera;
  // The message box; its child 0 carries the animated text.
  Ref<UIPanel> InstructionText;
  Ref<SceneObject> TestCamera;
  Ref<UIButton> VideoAdBtn;
  Ref<UIText> Cash_text;
  Ref<UIText> VideosToWatch;
  Ref<UIText> VideosWatched;
  // The audio source on the controller's own object, taken when the scene starts.
  Ref<AudioSource> source;
  bool TestingCamera = false;
  // Video progress bar (fill 0..1).
  Ref<UIImage> VideosFillImg;
  std::shared_ptr<AudioClip> button_sound;
  // Display cars in garage order; exactly one is shown.
  std::vector<Ref<SceneObject>> cars;
  // Index of the car on display.
  int Player_no = 0;
  // Fill per ten videos for the car on display.
  float ValueForVideoFillBar = 0.0f;

  // What each display car costs and how it unlocks, in the order of `cars`.
  std::vector<GarageCar> carOffers;
  // The name of the car on display (may be empty).
  Ref<UIText> CarName;
  // The game's own store page and the developer's page.
  std::string StorePageURL;
  std::string DeveloperPageURL;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Menu controls.
  void OnClick_Play();
  void MenuToGarage();
  void GarageToMenu();
  void Quit();
  void Quit_Yes();
  void Rate_us();
  void MoreGames();
  void SoundSetting();
  void SoundStatus();
  void ShowMessage(const std::string& Message);

  // Delayed calls and the steps of Play.
  void Load_next_Scene();
  void Start_panel_off();
  void SetInstructionOff();
  void show_ad();
  void Gameplay_active();

  // Garage controls.
  void Next();
  void Previous();
  void Purchase_vehical();
  void Select_vehicle();
  void WatchRewardVideoAD();
  void Rate_game_to_unlock_bike();
  void VideoAdReward();
  // A garage video has paid out (the advert manager's reward handler).
  void RewardForCar();
  // The lock display for the car on display.
  void Vehical_lock();

  // Whether car `index` is unlocked: no key, its key holds 1, or the videos
  // watched in all reach its goal.
  bool IsUnlocked(int index) const;
  int carCount() const { return static_cast<int>(cars.size()); }
  // The message the box holds (the whole text, however far it has typed).
  std::string message() const;
  bool messageShowing() const;

 private:
  Routine ShowAdThenPlay();
  const GarageCar* Offer(int index) const;
  void Click();
  void RefreshCash();
  void ShowCar(int index);
  void SetLoadHeld();

  bool mPlayPressed = false;
};

}  // namespace pc
