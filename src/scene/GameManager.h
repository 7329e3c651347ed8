#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/Template.h"
#include "platform/math/Bounds.h"

namespace pc {

class AudioClip;
class AudioSource;
class CarController;
class ChaseCamera;
class OnScreenControls;
class SceneObject;
class UIButton;
class UIImage;
class UIPanel;
class UIText;

// The controller of the driving scene "GamePlay": creates the car the player chose
// in the garage, binds the chase camera and the on-screen controls to it, starts
// the traffic, shows the cash, and answers the driving screen's controls (pause,
// quit dialog, camera, control preset, reset, siren, back to the garage) and the
// back key. It also runs the fuel tank with its fuel-end window and refuelling, and
// takes the car out of the water when it falls in.
//
// Every reference below is set by the scene; the controller sets only what it
// computes. Everything runs on the main thread; the fuel timer, the delayed calls
// and the routines run on the scaled game clock, so a time scale of 0 holds them.
class GameManager : public Component {
 public:
  // Traffic vehicles the start-up fills the city with.
  static constexpr int kTrafficVehicles = 50;
  // Spawn attempts one traffic start-up makes at most, so a map that cannot hold
  // the whole fleet far enough from the player still starts.
  static constexpr int kMaxTrafficSpawnAttempts = kTrafficVehicles * 100;
  // Cash one pickup adds.
  static constexpr int kPickupCash = 50;
  // Fuel ticks in a full tank, one a second.
  static constexpr int kTankTicks = 120;
  // [Units: s]
  static constexpr float kFuelTickPeriod = 1.0f;
  // Main and extra gauge drop per tick (120 ticks empty a gauge with room to spare).
  static constexpr float kGaugeStep = 0.0084f;
  // Ticks left in the main tank at which a missing interstitial is loaded.
  static constexpr int kInterstitialTick = 60;
  // [Units: s] from the empty tank to the fuel-end window.
  static constexpr float kFuelEndDelay = 2.0f;
  // [Units: s] the refill animation from an empty to a full gauge.
  static constexpr float kRefillSeconds = 5.0f;
  // Click volumes of the controls.
  static constexpr float kClickVolume = 0.7f;
  static constexpr float kSoftClickVolume = 0.5f;

  // The one controller of the scene, set when it wakes (the last one wins).
  static inline Ref<GameManager> instance;

  // Index in PlayerCars of the car being driven, from the stored "PlayerNo".
  int PlayerCarNo = 0;
  // One template per car, in garage order.
  std::vector<Template> PlayerCars;
  // Carries the chase camera.
  Ref<SceneObject> MainCamera;
  Ref<UIPanel> GamePlayPanel;
  Ref<UIPanel> QuitPanel;
  Ref<UIPanel> PausePanel;
  // The traffic anchor: the point the traffic manager watches, a child of the
  // player car at its local origin.
  Ref<SceneObject> ObjForTraffic;
  // The fuel-end window; its children 2 and 3 are the two controls it reveals
  // once the refill is complete.
  Ref<UIPanel> Fuel_Panel;
  // The driving screen's button for the extra-tank video.
  Ref<UIButton> VideoIconFor2xFuel;
  // Overlay shown around an interstitial.
  Ref<UIPanel> loading_advert_panel;
  // Full-screen black cover of the water respawn.
  Ref<UIPanel> blackScreen;
  // Siren indicator; shown after the car is recreated, handed to each player
  // car's siren, which toggles it.
  Ref<UIImage> SirenOffPng;
  // Best-stunt panel: child 0 holds the best-height text, child 1 the best-jump text.
  Ref<UIPanel> HighScore;
  // Where the player car is created, and how it faces.
  Ref<SceneObject> PositionToCreatePlayer;
  Ref<UIText> CashText;
  // Written by the car controller.
  Ref<UIText> SpeedText;
  // Written by the stunt component.
  Ref<UIText> bigAirText;
  Ref<UIText> Jumptext;
  // The audio source on the controller's own object, taken when the scene starts.
  Ref<AudioSource> Source;
  std::shared_ptr<AudioClip> click;
  Ref<SceneObject> CurrentPlayerVehicle;
  // One to six respawn points; only their positions are used.
  std::vector<Ref<SceneObject>> Respawn_Objects;
  // Distance from the car to each respawn point, by index; as long as the list.
  std::vector<float> Dist = std::vector<float>(6, 0.0f);
  bool Fill_fuel_start = false;
  // Main fuel gauge, gauge on the fuel-end window, extra-tank gauge (fill 0..1).
  Ref<UIImage> fill_Image;
  Ref<UIImage> fill_img_on_panel;
  Ref<UIImage> extraFuelFillImg;
  Ref<OnScreenControls> onScreenControls;
  // Fuel ticks left in the tank that is draining.
  int count = kTankTicks;
  bool ExtraFueling = false;
  bool respawingOnce = false;

  // The game's own store page, opened by the quit dialog's rate button.
  std::string StorePageURL;

  // A car that leaves the world is taken back like one that fell into water: below
  // KillHeight, or beyond WorldBounds by more than kOutsideMargin on the ground
  // plane. Both come from the map's static geometry (ground, buildings, water)
  // when the scene starts. [Units: m]
  static constexpr float kKillMargin = 15.0f;
  static constexpr float kOutsideMargin = 50.0f;
  float KillHeight = -1.0e9f;
  Bounds WorldBounds;
  // After a respawn the car faces along the nearest lane when one passes within
  // this distance of the respawn point on the ground plane, and within
  // kLaneSearchHeight above or below it. [Units: m]
  static constexpr float kLaneSearchRadius = 40.0f;
  static constexpr float kLaneSearchHeight = 6.0f;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Controls of the driving screen.
  void Pause_Resume();
  // "Open", "No", "Rate" or "Yes"; anything else only clicks.
  void Quit(const std::string& fnc);
  void ChangeCamera();
  // "Drift", "Simulator" or "Arcade" sets the driving preset; the car is recreated
  // in every case.
  void ChangeControl(const std::string& Name);
  void ResetCar();
  void PoiceSirenSetting();
  void BackToHome();
  void DestroyTraffic();
  void DestroyBanner();

  // Adds to the stored cash and shows it.
  void UpdateCash(int amount);
  void CreateTraffic();
  void playerRecreate();
  // The master volume from the stored sound switch.
  void SoundStatus();

  // Fuel.
  void Timer_Start();
  void FuelEndWindow();
  void fillfuel();
  void OnClickFuelFill();
  void WatchRewardVideoAD();
  void RewardForFuel();
  void LoadInterstitial();
  void show_ad();

  // Water.
  void DroppedIntoWater();
  void ReSpawn();
  // The world limits from the scene's static colliders (see KillHeight).
  void MeasureWorld();
  // Starts the respawn when the car is below the kill height or outside the world.
  void CatchCarOutsideWorld();
  // [Units: deg] The heading along the nearest lane of the active traffic map at
  // `at` (see kLaneSearchRadius), pointing away from `awayFrom`; false when no
  // lane is near enough.
  bool LaneHeadingNear(const Vector3& at, const Vector3& awayFrom, float& heading) const;

  // Helpers for the scene and tests.
  CarController* playerCar() const;
  ChaseCamera* chaseCamera() const;
  bool fuelTimerRunning() const;

 private:
  Routine wait_advert();
  Routine Fade_In_Out();
  // After the reset of a respawn: the car stands still, facing along the nearest
  // lane away from where it fell when there is one.
  void SettleRespawnedCar();
  void StartFuelTimer();
  void PlayClick(float volume);
  void CreatePlayerCar(const Vector3& position, const Quaternion& rotation);
  void SetChaseCameraEnabled(bool enabled);
  void AttachTrafficAnchor();

  bool mTrafficBoundLogged = false;
  bool mNoRespawnLogged = false;
  bool mWorldMeasured = false;
  // Where the car was when the respawn took it out. [Units: m]
  Vector3 mFellAt;
};

}  // namespace pc
