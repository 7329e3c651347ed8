/*
 * Runs the first scene's menus and garage, from the start panel to the release of the driving
 * scene. Awake restores the selected car, then Start sets up the panels and queues the background
 * load and the switch to the main menu. The garage controls share Player_no, the car on display; a
 * change to it is followed by ShowCar for the model and name and Vehical_lock for the buttons.
 * Play makes sure a load exists, may run an advert first, and ends in Gameplay_active, which lets
 * the held scene in.
 */
#include "menu/MainMenu_handler.h"

#include <string>

#include "ads/AdManager.h"
#include "ads/AdRewardTargets.h"
#include "platform/anim/TextAnimation.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/os/Application.h"
#include "platform/os/Screen.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UIText.h"
#include "promo/IAS_Manager.h"
#include "scene/SavedProgress.h"

namespace pc {

namespace {

// Names under which the delayed calls are queued. CancelInvoke finds a call by the same name, so
// ShowMessage has to use one constant for both.
constexpr const char* kLoadCall = "Load_next_Scene";
constexpr const char* kStartPanelCall = "Start_panel_off";
constexpr const char* kMessageOffCall = "SetInstructionOff";

// A panel the scene has not set counts as not showing.
bool Showing(const Ref<UIPanel>& panel) {
  return panel && panel->showing();
}

void SetShowing(const Ref<UIPanel>& panel, bool show) {
  if (panel) panel->SetShowing(show);
}

// A control's own switch: the lock display sets it while the garage may still
// be hidden.
template <class T>
void SetActive(const Ref<T>& widget, bool active) {
  if (widget) widget->owner().SetActive(active);
}
template <class T>
bool ActiveSelf(const Ref<T>& widget) {
  return widget && widget->owner().activeSelf();
}

void SetText(const Ref<UIText>& label, std::string text) {
  if (label) label->text = std::move(text);
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up

void MainMenu_handler::Awake() {
  instance = this;
  // A video watched in the garage pays through the advert manager's reward hook.
  AdRewardTargets::SetCarTarget(*this, [this] { RewardForCar(); });
  // The driving scene may have been left from its pause screen at time scale 0.
  Time::SetTimeScale(1.0f);
  // The stored index can be out of range, for example when the garage now has fewer cars. The
  // fallback changes only Player_no; the stored value stays until the player selects a car.
  Player_no = SavedProgress::GetInt(SavedProgress::kPlayerNo, SavedProgress::kPlayerNoDefault);
  if (Player_no < 0 || Player_no >= carCount()) {
    Log::Error("Stored PlayerNo " + std::to_string(Player_no) + " is not one of the garage's " +
               std::to_string(carCount()) + " cars; showing car 0");
    Player_no = 0;
  }
  ShowCar(Player_no);
  Screen::SetSleepTimeout(SleepTimeout::NeverSleep);
}

// A later controller may have taken over instance, so only the one it still points to clears it.
void MainMenu_handler::OnDestroy() {
  if (instance.get() == this) instance.reset();
}

void MainMenu_handler::Start() {
  SetShowing(MainMenu_Panel, false);
  SetShowing(Laoding_panel, false);
  SetShowing(Quit_panel, false);
  SetShowing(startpanel, true);
  RefreshCash();
  source = Ref<AudioSource>(GetComponent<AudioSource>());
  // May open the message box at once, when the car on display is locked and has a lock message.
  Vehical_lock();
  // Both calls count from here: the load is asked for after 0.5 s, behind the start panel, which
  // gives way to the main menu after 5 s.
  Invoke(
      kLoadCall, [this] { Load_next_Scene(); }, kLoadDelay);
  Invoke(
      kStartPanelCall, [this] { Start_panel_off(); }, kStartPanelSeconds);
  SetShowing(rate_to_unlock, false);
  SoundStatus();
  if (MainCamera) MainCamera->SetActive(!TestingCamera);
  if (TestCamera) TestCamera->SetActive(TestingCamera);
  // Asked for now so that an interstitial has time to load before Play checks for one.
  if (AdManager::instance) AdManager::instance->RequestInterstitial(false);
}

void MainMenu_handler::Load_next_Scene() {
  // Play may already have asked for it.
  if (async) return;
  // With activation off the scene loads but does not replace this one until Gameplay_active allows
  // it. If no load is returned, async stays empty and a later call tries again.
  async = SceneManager::Get().LoadSceneAsync(kDrivingScene);
  if (async) async->allowSceneActivation = false;
}

void MainMenu_handler::Start_panel_off() {
  SetShowing(startpanel, false);
  SetShowing(MainMenu_Panel, true);
}

// ---------------------------------------------------------------------------
// Play

void MainMenu_handler::OnClick_Play() {
  Click();
  // One press starts the drive; more presses while the advert or the loading
  // screen shows change nothing.
  if (mPlayPressed) return;
  mPlayPressed = true;
  // Pressed before the background load was asked for: ask for it now, so the
  // release below has a load to let go.
  Load_next_Scene();
  // Without a ready interstitial the drive starts at once instead of waiting for one.
  if (AdManager::instance && AdManager::instance->IsInterstitialReady()) {
    show_ad();
  } else {
    Gameplay_active();
  }
}

void MainMenu_handler::show_ad() {
  StartRoutine(ShowAdThenPlay());
}

// Runs on fixed waits, not on the advert's events: 2 s of notice, the advert, 1 s more, then the
// drive. The scene is released about 3 s of game time after the press, even if no advert appeared.
Routine MainMenu_handler::ShowAdThenPlay() {
  SetShowing(loading_advert_panel, true);
  co_await WaitForSeconds{kAdvertLead};
  // Checked again because the manager may have gone during the wait.
  if (AdManager::instance) AdManager::instance->ShowInterstitial();
  co_await WaitForSeconds{kAdvertTail};
  SetShowing(loading_advert_panel, false);
  Gameplay_active();
}

void MainMenu_handler::Gameplay_active() {
  if (async) async->allowSceneActivation = true;
  SetShowing(Laoding_panel, true);
}

// ---------------------------------------------------------------------------
// Menu, garage, back key, quit dialog

void MainMenu_handler::MenuToGarage() {
  SetShowing(GaragePanel, true);
  SetShowing(MainMenu_Panel, false);
}

void MainMenu_handler::GarageToMenu() {
  SetShowing(GaragePanel, false);
  SetShowing(MainMenu_Panel, true);
  if (IAS_Manager::Instance) IAS_Manager::Instance->ResetMainBanners();
}

// The back key leaves the garage first, does nothing behind the loading or start panel, and
// otherwise opens or closes the quit dialog.
void MainMenu_handler::Update() {
  if (!Input::GetKeyDown(Key::Escape)) return;
  if (Showing(GaragePanel)) {
    GarageToMenu();
  } else if (!Showing(Laoding_panel) && !Showing(startpanel)) {
    Quit();
  }
}

// Works as a toggle. While the dialog is open the time scale is 0, which also holds the delayed
// calls, so a message on screen stays until the dialog closes and its remaining time runs out.
void MainMenu_handler::Quit() {
  if (Showing(Quit_panel)) {
    Time::SetTimeScale(1.0f);
    SetShowing(Quit_panel, false);
    SetShowing(MainMenu_Panel, true);
  } else {
    Time::SetTimeScale(0.0f);
    SetShowing(Quit_panel, true);
    SetShowing(MainMenu_Panel, false);
  }
  Click();
}

void MainMenu_handler::Quit_Yes() {
  Click();
  Application::Quit();
}

// ---------------------------------------------------------------------------
// Sound, store links, message box

void MainMenu_handler::SoundStatus() {
  // Applies the stored switch to the icon and to the listener's volume, which affects all sound
  // heard, not just the clicks.
  const bool on = SavedProgress::GetInt(SavedProgress::kSound, SavedProgress::kSoundDefault) == 1;
  SetActive(SoundOn, on);
  AudioListener::SetVolume(on ? 1.0f : 0.0f);
}

void MainMenu_handler::SoundSetting() {
  // Only 1 is on, so any other stored value is off and a press turns sound on.
  const int stored = SavedProgress::GetInt(SavedProgress::kSound, SavedProgress::kSoundDefault);
  SavedProgress::SetInt(SavedProgress::kSound, stored == 1 ? 0 : 1);
  SoundStatus();
  Click();  // at the new volume
}

void MainMenu_handler::Rate_us() {
  Application::OpenURL(StorePageURL);
  Click();
}

void MainMenu_handler::MoreGames() {
  Click();
  Application::OpenURL(DeveloperPageURL);
}

// Child 0 of the box takes the text, through its TextAnimation if it has one, else its plain
// label. The box is shown before the text is set and hides itself after 3 s, even if no child
// could take the text.
void MainMenu_handler::ShowMessage(const std::string& Message) {
  if (!InstructionText) return;
  SetShowing(InstructionText, true);
  if (SceneNode* child = InstructionText->node().GetChild(0)) {
    if (auto* text = child->owner().GetComponent<TextAnimation>()) {
      text->SetText(Message);
      text->PlayFromFirstAction();
    } else if (auto* label = child->owner().GetComponent<UIText>()) {
      label->text = Message;
    }
  }
  // A newer message keeps the box up for its own full time.
  CancelInvoke(kMessageOffCall);
  Invoke(
      kMessageOffCall, [this] { SetInstructionOff(); }, kMessageSeconds);
}

void MainMenu_handler::SetInstructionOff() {
  SetShowing(InstructionText, false);
}

// Looks in the same order as ShowMessage, so it reads from the component that was written to.
// Empty when there is no box, child or text component.
std::string MainMenu_handler::message() const {
  if (!InstructionText) return {};
  SceneNode* child = InstructionText->node().GetChild(0);
  if (!child) return {};
  if (auto* text = child->owner().GetComponent<TextAnimation>()) return text->fullText();
  if (auto* label = child->owner().GetComponent<UIText>()) return label->text;
  return {};
}

bool MainMenu_handler::messageShowing() const {
  return Showing(InstructionText);
}

void MainMenu_handler::Click() {
  if (source && button_sound) source->PlayOneShot(button_sound, kClickVolume);
}

void MainMenu_handler::RefreshCash() {
  SetText(Cash_text,
          std::to_string(SavedProgress::GetInt(SavedProgress::kCash, SavedProgress::kCashDefault)) + " $");
}

// ---------------------------------------------------------------------------
// Garage

const GarageCar* MainMenu_handler::Offer(int index) const {
  // The index must fit both lists, as there may be fewer offers than display cars. The pointer
  // refers into carOffers and must not be kept across a change to that vector.
  if (index < 0 || index >= carCount() || index >= static_cast<int>(carOffers.size())) return nullptr;
  return &carOffers[static_cast<size_t>(index)];
}

bool MainMenu_handler::IsUnlocked(int index) const {
  const GarageCar* car = Offer(index);
  // A car without an offer is locked, except car 0, so that there is a car to drive even with an
  // empty table.
  if (!car) return index == 0;
  if (car->unlockKey.empty()) return true;
  if (SavedProgress::GetInt(car->unlockKey, SavedProgress::kUnlockDefault) == 1) return true;
  // The goal must be above 0, or a car without one would open at once, as 0 videos >= 0. The count
  // is a running total that no car uses up: with goals of 10 and 20, the tenth video opens the
  // first car and the twentieth the second.
  return car->videoGoal > 0 &&
         SavedProgress::GetInt(SavedProgress::kTotalVideosWatched,
                               SavedProgress::kTotalVideosWatchedDefault) >= car->videoGoal;
}

void MainMenu_handler::ShowCar(int index) {
  for (int i = 0; i < carCount(); ++i)
    if (cars[static_cast<size_t>(i)]) cars[static_cast<size_t>(i)]->SetActive(i == index);
  const GarageCar* car = Offer(index);
  // A car without an offer clears the label, so the previous car's name does not stay up.
  SetText(CarName, car ? car->name : std::string());
}

// Run after a change to Player_no or to an unlock. A car without an offer only loses the buy
// button; the other controls keep their state.
void MainMenu_handler::Vehical_lock() {
  SetActive(buy_button, false);
  if (const GarageCar* car = Offer(Player_no)) {
    if (IsUnlocked(Player_no)) {
      SetActive(car_select_button, true);
      SetActive(VideoAdBtn, false);
    } else {
      SetActive(buy_button, true);
      if (!car->lockMessage.empty()) ShowMessage(car->lockMessage);
      SetActive(car_select_button, false);
      SetActive(VideoAdBtn, car->videoGoal > 0);
    }
  }
  // The rest fills in the video progress, which matters only while the video button is on.
  if (!ActiveSelf(VideoAdBtn)) return;
  const GarageCar* car = Offer(Player_no);
  // Keeps the division below from a goal of 0.
  if (!car || car->videoGoal <= 0) return;
  const int total =
      SavedProgress::GetInt(SavedProgress::kTotalVideosWatched, SavedProgress::kTotalVideosWatchedDefault);
  SetText(VideosToWatch, "You can unlock this car by watching " + std::to_string(car->videoGoal) + " videos");
  SetText(VideosWatched, std::to_string(total) + "/" + std::to_string(car->videoGoal));
  // Ten videos fill this much of the bar: 1 / N for car N of the table.
  ValueForVideoFillBar = 10.0f / static_cast<float>(car->videoGoal);
  // With a goal of 20 and 5 videos watched, the value is 10 / 20 = 0.5 and the fill 0.5 * 5 * 0.1
  // = 0.25, which is 5 / 20.
  if (VideosFillImg) VideosFillImg->SetFillAmount(ValueForVideoFillBar * static_cast<float>(total) * 0.1f);
}

void MainMenu_handler::Next() {
  Click();
  if (carCount() == 0) return;
  // Wraps at the end: with 3 cars, 2 is followed by 0. Browsing does not touch the stored
  // selection.
  const int next = Player_no + 1 >= carCount() ? 0 : Player_no + 1;
  Player_no = next;
  ShowCar(Player_no);
  Vehical_lock();
}

void MainMenu_handler::Previous() {
  Click();
  if (carCount() == 0) return;
  // Wraps at the start: with 3 cars, 0 is followed by 2. Without the check for an empty garage
  // this would give -1.
  const int previous = Player_no < 1 ? carCount() - 1 : Player_no - 1;
  Player_no = previous;
  ShowCar(Player_no);
  Vehical_lock();
}

void MainMenu_handler::Purchase_vehical() {
  Click();
  const GarageCar* car = Offer(Player_no);
  // Only a car of this garage with a key of its own can be bought, and only once.
  if (car && !car->unlockKey.empty() && !IsUnlocked(Player_no)) {
    const int cash = SavedProgress::GetInt(SavedProgress::kCash, SavedProgress::kCashDefault);
    // Cash equal to the price is enough: 500 buys a car for 500 and leaves 0.
    if (cash < car->price) {
      ShowMessage(kNotEnoughCash);
    } else {
      SetActive(buy_button, false);
      SetActive(car_select_button, true);
      SavedProgress::SetInt(car->unlockKey, 1);
      SavedProgress::SetInt(SavedProgress::kCash, cash - car->price);
      ShowMessage(kCarUnlocked);
    }
  }
  RefreshCash();
}

void MainMenu_handler::Select_vehicle() {
  Click();
  // Only a car the garage has, and one the player may drive.
  if (Player_no < 0 || Player_no >= carCount() || !IsUnlocked(Player_no)) return;
  // The selection is stored only here, so a car merely looked at is not the one shown at the next
  // start.
  SavedProgress::SetInt(SavedProgress::kPlayerNo, Player_no);
  ShowMessage(kCarSelected);
}

void MainMenu_handler::WatchRewardVideoAD() {
  Click();
  // Marks the coming video as one for a car before it is shown, so the mark is in place when the
  // reward arrives.
  SavedProgress::SetNextVideoForCar();
  if (AdManager::instance) AdManager::instance->ShowRewardBasedVideo();
}

void MainMenu_handler::Rate_game_to_unlock_bike() {
  Rate_us();
  // Rating unlocks car 1, whichever car is on display.
  const GarageCar* one = Offer(1);
  if (!one || one->unlockKey.empty()) return;
  const std::string& key = one->unlockKey;
  // Remembered before the key is written, so that only the press that unlocks the car announces
  // it. The announcement comes after Vehical_lock, which may put up the lock message of the car on
  // display and would otherwise replace it.
  const bool first = SavedProgress::GetInt(key, SavedProgress::kUnlockDefault) != 1;
  if (first) SavedProgress::SetInt(key, 1);
  // The controls follow the car on display, which need not be car 1.
  Vehical_lock();
  if (first) ShowMessage(kCarUnlocked);
}

void MainMenu_handler::RewardForCar() {
  const int total = SavedProgress::AddVideoWatched();
  // Vehical_lock replaces this with "total/goal" while the car on display still offers videos;
  // otherwise the plain total stays.
  SetText(VideosWatched, std::to_string(total));
  Vehical_lock();
  // Asks for the next video now, so that another can be watched.
  if (AdManager::instance) AdManager::instance->RequestRewardedVideo("Car");
}

void MainMenu_handler::VideoAdReward() {
  SavedProgress::AddCash(kVideoCashReward);
  RefreshCash();
}

}  // namespace pc
