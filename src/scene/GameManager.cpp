/*
 * Runs the driving scene from one component: start-up creates the car, traffic and fuel timer,
 * then a per-frame update and the named timers carry the rest. Code elsewhere reaches it through
 * `instance`, and most methods work on CurrentPlayerVehicle, which is looked up afresh on use
 * because the car can be replaced while driving. Fuel passes from Timer_Start to FuelEndWindow,
 * then through the refill in Update to fillfuel and OnClickFuelFill, with `count` and the gauges
 * kept in step by hand. Water and leaving the world share one route, DroppedIntoWater and its
 * routine, guarded by respawingOnce. The car must exist before the camera, the controls and the
 * traffic anchor are bound to it.
 */
#include "scene/GameManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ads/AdManager.h"
#include "ads/AdRewardTargets.h"
#include "dressing/policeSirens.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/math/Mathf.h"
#include "platform/os/Application.h"
#include "platform/os/Screen.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UIText.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/ChaseCamera.h"
#include "platform/vehicle/OnScreenControls.h"
#include "platform/vehicle/VehicleBehavior.h"
#include "promo/IAS_Manager.h"
#include "props/UnfreezeManager.h"
#include "scene/PlayerCarAdditions.h"
#include "scene/SavedProgress.h"
#include "traffic/LaneBezierHandler.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {

namespace {

// The timer is started, cancelled and queried by this name, so StartFuelTimer, Timer_Start,
// OnClickFuelFill and fuelTimerRunning must all use the same key.
constexpr const char* kFuelTimer = "Timer_Start";
constexpr const char* kFuelEndCall = "FuelEndWindow";

// These helpers accept references the scene left unset: an absent panel counts as hidden, and
// setting an absent widget does nothing.
bool Showing(const Ref<UIPanel>& panel) {
  return panel && panel->showing();
}

void SetShowing(const Ref<UIPanel>& panel, bool show) {
  if (panel) panel->SetShowing(show);
}

template <class T>
void SetObjectActive(const Ref<T>& widget, bool active) {
  if (widget) widget->owner().SetActive(active);
}

void SetFill(const Ref<UIImage>& image, float amount) {
  if (image) image->SetFillAmount(amount);
}

// An unset gauge reads 0. The refill in Update waits for exactly 1, so it completes only when
// fill_Image is set.
float Fill(const Ref<UIImage>& image) {
  return image ? image->fillAmount() : 0.0f;
}

void SetChildActive(const Ref<UIPanel>& panel, int index, bool active) {
  if (!panel) return;
  if (SceneNode* child = panel->node().GetChild(index)) child->owner().SetActive(active);
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up

void GameManager::Awake() {
  instance = this;
  // The callback captures this controller; it is how a finished fuel video reaches RewardForFuel.
  AdRewardTargets::SetFuelTarget(*this, [this] { RewardForFuel(); });
  Screen::SetSleepTimeout(SleepTimeout::NeverSleep);
  PlayerCarAdditions::Install();
}

void GameManager::OnDestroy() {
  // If a later controller has already taken over `instance`, destroying the earlier one must leave
  // it in place.
  if (instance.get() == this) instance.reset();
}

void GameManager::Start() {
  PlayerCarNo = SavedProgress::GetInt(SavedProgress::kPlayerNo, SavedProgress::kPlayerNoDefault);
  // The index comes from storage and CreatePlayerCar uses it unchecked, so it is brought into
  // range here. With an empty list it becomes 0 too, and CreatePlayerCar stops before indexing.
  if (PlayerCarNo < 0 || PlayerCarNo >= static_cast<int>(PlayerCars.size())) {
    Log::Error("Stored PlayerNo " + std::to_string(PlayerCarNo) + " is not one of the " +
               std::to_string(PlayerCars.size()) + " player cars; driving car 0");
    PlayerCarNo = 0;
  }
  const Vector3 position =
      PositionToCreatePlayer ? PositionToCreatePlayer->node().position() : Vector3::zero();
  const Quaternion rotation =
      PositionToCreatePlayer ? PositionToCreatePlayer->node().rotation() : Quaternion::identity();
  // Must precede the camera target, Rebind and CreateTraffic: the first two bind to this car, and
  // the traffic anchor is parented to it.
  CreatePlayerCar(position, rotation);

  Source = Ref<AudioSource>(GetComponent<AudioSource>());
  if (ChaseCamera* camera = chaseCamera(); camera && playerCar()) camera->SetTarget(*playerCar());
  // The controls fetch the car when they start; they may have started before it existed.
  if (onScreenControls) onScreenControls->Rebind();
  SetShowing(GamePlayPanel, true);
  CreateTraffic();
  // Adding 0 leaves the balance alone and just writes the stored amount to the screen.
  UpdateCash(0);
  SoundStatus();
  if (UnfreezeManager::Instance) UnfreezeManager::Instance->ShowAllPhysicalObjects();
  // Tops up what the first call left short: the loop ends at once with 50 vehicles present,
  // otherwise it gets a new budget of attempts.
  CreateTraffic();
  StartFuelTimer();
  MeasureWorld();
  if (AdManager::instance) {
    AdManager::instance->RequestInterstitial(false);
    AdManager::instance->RequestBanner(BannerAdSizes::IABMediumRectangle_300x250, AdPosition::Center, true);
  }
}

// Replaces the reference without removing an earlier car; playerRecreate does that beforehand.
// PlayerCarNo must already be a valid index.
void GameManager::CreatePlayerCar(const Vector3& position, const Quaternion& rotation) {
  if (PlayerCars.empty()) {
    Log::Error("The driving scene has no player car templates; nothing to drive");
    CurrentPlayerVehicle.reset();
    return;
  }
  CurrentPlayerVehicle = Ref<SceneObject>(Instantiate(PlayerCars[PlayerCarNo], position, rotation));
  // The car's siren shows and hides the driving screen's icon as it is switched.
  if (policeSirens* siren = CurrentPlayerVehicle->GetComponent<policeSirens>())
    siren->sirenIcon = SirenOffPng;
}

CarController* GameManager::playerCar() const {
  return CurrentPlayerVehicle ? CurrentPlayerVehicle->GetComponent<CarController>() : nullptr;
}

ChaseCamera* GameManager::chaseCamera() const {
  return MainCamera ? MainCamera->GetComponent<ChaseCamera>() : nullptr;
}

void GameManager::SetChaseCameraEnabled(bool enabled) {
  if (ChaseCamera* camera = chaseCamera()) camera->SetEnabled(enabled);
}

// ---------------------------------------------------------------------------
// Traffic

void GameManager::AttachTrafficAnchor() {
  if (!ObjForTraffic || !CurrentPlayerVehicle) return;
  ObjForTraffic->node().SetParent(&CurrentPlayerVehicle->node(), false);
  ObjForTraffic->node().SetLocalPosition(Vector3::zero());
}

void GameManager::CreateTraffic() {
  AttachTrafficAnchor();
  TrafficLaneManager* traffic = TrafficLaneManager::Instance.get();
  if (!traffic) return;
  traffic->SetActiveMap(0);
  traffic->AddMonitoredTransform(ObjForTraffic ? &ObjForTraffic->node() : nullptr);
  // Each attempt can fail (an intersection road, an occupied spot, a spot near the
  // player); the bound keeps a map that cannot hold the fleet from hanging the frame.
  int attempts = 0;
  // The loop counts vehicles that exist, not calls made, so a failed spawn costs an attempt and
  // nothing else. With 50 vehicles wanted, it stops after 5000 attempts at the latest.
  while (traffic->TotalAIVehicles < kTrafficVehicles && attempts < kMaxTrafficSpawnAttempts) {
    traffic->SpawnRandomTrafficVehicle(-1, -1);
    ++attempts;
  }
  if (traffic->TotalAIVehicles < kTrafficVehicles && !mTrafficBoundLogged) {
    mTrafficBoundLogged = true;
    Log::Warning("Traffic start-up gave up after " + std::to_string(attempts) + " spawn attempts with " +
                 std::to_string(traffic->TotalAIVehicles) + " of " + std::to_string(kTrafficVehicles) +
                 " vehicles");
  }
}

void GameManager::DestroyTraffic() {
  if (TrafficLaneManager::Instance) TrafficLaneManager::Instance->DespawnAllTraffic();
}

// ---------------------------------------------------------------------------
// Cash and sound

void GameManager::UpdateCash(int amount) {
  // The text is read back from storage after the addition, so the screen shows the stored balance
  // and not a separately kept sum.
  SavedProgress::AddCash(amount);
  if (CashText)
    CashText->text =
        std::to_string(SavedProgress::GetInt(SavedProgress::kCash, SavedProgress::kCashDefault)) + " $";
}

void GameManager::SoundStatus() {
  const int sound = SavedProgress::GetInt(SavedProgress::kSound, SavedProgress::kSoundDefault);
  // Only a stored 1 gives sound; any other value mutes. Pause and the quit dialog set the volume
  // to 0 directly and call this to restore the player's choice.
  AudioListener::SetVolume(sound == 1 ? 1.0f : 0.0f);
}

void GameManager::PlayClick(float volume) {
  if (Source && click) Source->PlayOneShot(click, volume);
}

// ---------------------------------------------------------------------------
// The driving screen

void GameManager::Update() {
  // The branches must exclude each other, because the handlers change which panel is showing. As
  // separate tests, closing the quit dialog would show the driving screen and the same key press
  // would open the dialog again. With none of the three panels showing, as in the fuel-end window,
  // the key does nothing.
  if (Input::GetKeyDown(Key::Escape)) {
    if (Showing(PausePanel)) {
      Pause_Resume();
    } else if (Showing(QuitPanel)) {
      Quit("No");
    } else if (Showing(GamePlayPanel)) {
      Quit("Open");
    }
  }
  if (Fill_fuel_start) {
    // Advances by the share of five seconds this frame took: a 0.02 s frame adds 0.004, so 250
    // such frames fill the gauge. The panel's gauge copies the result, which keeps the two equal.
    SetFill(fill_Image, Fill(fill_Image) + Time::deltaTime() / kRefillSeconds);
    SetFill(fill_img_on_panel, Fill(fill_Image));
    // The gauge clamps at 1, so this is met exactly.
    if (Fill(fill_Image) == 1.0f) fillfuel();
  }
  CatchCarOutsideWorld();
}

void GameManager::Pause_Resume() {
  if (Showing(PausePanel)) {
    Time::SetTimeScale(1.0f);
    SoundStatus();
    SetShowing(PausePanel, false);
    SetShowing(GamePlayPanel, true);
    if (IAS_Manager::Instance) IAS_Manager::Instance->ResetMainBanners();
  } else {
    Time::SetTimeScale(0.0f);
    AudioListener::SetVolume(0.0f);
    SetShowing(PausePanel, true);
    SetShowing(GamePlayPanel, false);
  }
  PlayClick(kClickVolume);
}

void GameManager::Quit(const std::string& fnc) {
  PlayClick(kSoftClickVolume);
  // "Open" and "No" are a pair: what one stops, mutes and hides, the other restores. "Rate" leaves
  // the dialog open and the clock stopped, so the player comes back to the same dialog.
  if (fnc == "Open") {
    SetShowing(QuitPanel, true);
    SetShowing(GamePlayPanel, false);
    Time::SetTimeScale(0.0f);
    AudioListener::SetVolume(0.0f);
  } else if (fnc == "No") {
    SetShowing(QuitPanel, false);
    SetShowing(GamePlayPanel, true);
    Time::SetTimeScale(1.0f);
    SoundStatus();
  } else if (fnc == "Rate") {
    Application::OpenURL(StorePageURL);
  } else if (fnc == "Yes") {
    Application::Quit();
  }
}

void GameManager::ChangeCamera() {
  PlayClick(kSoftClickVolume);
  if (ChaseCamera* camera = chaseCamera()) camera->NextCameraMode();
}

void GameManager::ChangeControl(const std::string& Name) {
  if (Name == "Drift") {
    VehicleBehavior::SetPreset(VehicleBehavior::Preset::Drift);
  } else if (Name == "Simulator") {
    VehicleBehavior::SetPreset(VehicleBehavior::Preset::Simulator);
  } else if (Name == "Arcade") {
    VehicleBehavior::SetPreset(VehicleBehavior::Preset::SemiArcade);
  }
  // A car takes the preset when it wakes, so a new one is made in every case.
  playerRecreate();
}

void GameManager::playerRecreate() {
  // The anchor is a child of the car about to be destroyed. It is detached first so that it
  // outlives that car and can be attached to the new one.
  if (ObjForTraffic) ObjForTraffic->node().SetParent(nullptr, true);
  Vector3 position = Vector3::zero();
  Quaternion rotation = Quaternion::identity();
  // Only the pose is carried over; the new car starts from its template otherwise. With no old car
  // it appears at the origin, unrotated.
  if (SceneObject* old = CurrentPlayerVehicle.get()) {
    position = old->node().position();
    rotation = old->node().rotation();
    // Out of the world at once, gone at the end of the frame.
    old->SetActive(false);
    Destroy(*old);
  }
  CreatePlayerCar(position, rotation);
  // The camera and the controls were bound to the old car, so both have to be pointed at the new
  // one.
  if (ChaseCamera* camera = chaseCamera(); camera && playerCar()) camera->SetTarget(*playerCar());
  if (onScreenControls) onScreenControls->Rebind();
  AttachTrafficAnchor();
  SetObjectActive(SirenOffPng, true);
}

void GameManager::ResetCar() {
  PlayClick(kSoftClickVolume);
  if (CarController* car = playerCar()) car->reset_car();
}

void GameManager::PoiceSirenSetting() {
  if (policeSirens::Instance) policeSirens::Instance->AlarmSet();
}

void GameManager::BackToHome() {
  PlayClick(kClickVolume);
  SceneManager::Get().LoadScene("Garage");
}

void GameManager::DestroyBanner() {
  if (AdManager::instance) AdManager::instance->DestroyBannerAd();
}

// ---------------------------------------------------------------------------
// Fuel

void GameManager::StartFuelTimer() {
  // The first tick comes one full period after the call, not at once. Cancel a running timer
  // before calling this, or the tank may drain at the wrong rate.
  InvokeRepeating(
      kFuelTimer, [this] { Timer_Start(); }, kFuelTickPeriod, kFuelTickPeriod);
}

bool GameManager::fuelTimerRunning() const {
  return IsInvoking(kFuelTimer);
}

// One tick drains one tank, the extra one first, and both share `count`. From a full main tank,
// ticks 1 to 120 take the count to 0 and tick 121 stops the engine. With an extra tank, tick 121
// only switches tanks, so the engine stops at tick 242 after the reward.
void GameManager::Timer_Start() {
  if (ExtraFueling) {
    if (count > 0) {
      --count;
      SetFill(extraFuelFillImg, Fill(extraFuelFillImg) - kGaugeStep);
    } else {
      ExtraFueling = false;
      SetFill(extraFuelFillImg, 0.0f);
      SetObjectActive(VideoIconFor2xFuel, true);
      // The reward already filled the main gauge to 1, so the count restarts at a full tank to
      // match it.
      count = kTankTicks;
    }
    return;
  }
  if (count > 0) {
    --count;
    SetFill(fill_Image, Fill(fill_Image) - kGaugeStep);
    // The count falls by one per tick, so this equality holds once per main tank, at half full.
    // That leaves about a minute for the ad to load before the tank is empty.
    if (count == kInterstitialTick && AdManager::instance && !AdManager::instance->IsInterstitialReady())
      LoadInterstitial();
    return;
  }
  SetChaseCameraEnabled(false);
  // Without this, each further tick would find the tank empty and schedule the fuel-end window
  // again. The timer stays off until OnClickFuelFill starts it.
  CancelInvoke(kFuelTimer);
  if (CarController* car = playerCar()) car->KillEngine();
  SetShowing(GamePlayPanel, false);
  Invoke(
      kFuelEndCall, [this] { FuelEndWindow(); }, kFuelEndDelay);
}

void GameManager::FuelEndWindow() {
  SetShowing(Fuel_Panel, true);
  SetChildActive(Fuel_Panel, 2, false);
  SetChildActive(Fuel_Panel, 3, false);
  // From here Update drives the refill. Both gauges are set to 0 because it adds to their present
  // fill.
  Fill_fuel_start = true;
  SetFill(fill_Image, 0.0f);
  SetFill(fill_img_on_panel, 0.0f);
  if (AdManager::instance) AdManager::instance->ShowBannerAd();
}

void GameManager::fillfuel() {
  PlayClick(kClickVolume);
  SetChildActive(Fuel_Panel, 3, true);
  SetChildActive(Fuel_Panel, 2, true);
  // Ends the refill in Update; left set, the full gauge would call this again on the next frame.
  Fill_fuel_start = false;
}

void GameManager::OnClickFuelFill() {
  PlayClick(kClickVolume);
  SetChaseCameraEnabled(true);
  SetShowing(GamePlayPanel, true);
  SetShowing(Fuel_Panel, false);
  // The refill has already brought the gauge to 1; the count has to follow, or the next tick would
  // find the tank empty again.
  count = kTankTicks;
  CancelInvoke(kFuelTimer);
  StartFuelTimer();
  if (CarController* car = playerCar()) car->StartEngine();
  if (IAS_Manager::Instance) IAS_Manager::Instance->ResetMainBanners();
  if (AdManager::instance) AdManager::instance->DestroyBannerAd();
  StartRoutine(wait_advert());
}

void GameManager::show_ad() {
  StartRoutine(wait_advert());
}

// Timeline on the game clock: cover at 0 s, ad at 2 s, cover off at 3 s, next ad requested at 6 s.
// The last request replaces the interstitial just used.
Routine GameManager::wait_advert() {
  SetShowing(loading_advert_panel, true);
  co_await WaitForSeconds{2.0f};
  if (AdManager::instance) AdManager::instance->ShowInterstitial();
  co_await WaitForSeconds{1.0f};
  SetShowing(loading_advert_panel, false);
  co_await WaitForSeconds{3.0f};
  LoadInterstitial();
}

void GameManager::LoadInterstitial() {
  if (AdManager::instance) AdManager::instance->RequestInterstitial(false);
}

void GameManager::WatchRewardVideoAD() {
  PlayClick(kClickVolume);
  // A second reward would refill an extra tank that is still draining, so one has to run out
  // first.
  if (ExtraFueling) return;
  SavedProgress::SetInt(SavedProgress::kAdForCar, 0);
  SavedProgress::SetInt(SavedProgress::kAdForFuel, 1);
  if (AdManager::instance) AdManager::instance->ShowRewardBasedVideo();
}

// Fills both tanks, whatever the main one had left. With 30 ticks remaining, the count becomes 120
// for the extra tank, and another 120 follow for the main tank.
void GameManager::RewardForFuel() {
  SetFill(extraFuelFillImg, 1.0f);
  ExtraFueling = true;
  SetFill(fill_Image, 1.0f);
  count = kTankTicks;
  SetObjectActive(VideoIconFor2xFuel, false);
  SavedProgress::SetInt(
      SavedProgress::kTotalVideosWatched,
      SavedProgress::GetInt(SavedProgress::kTotalVideosWatched, SavedProgress::kTotalVideosWatchedDefault) +
          1);
  if (AdManager::instance) AdManager::instance->RequestRewardedVideo("Fuel");
}

// ---------------------------------------------------------------------------
// Water

void GameManager::DroppedIntoWater() {
  // The car can be reported again while it is still in the water or out of the world. The flag
  // lets the first report start the routine and drops the rest until that routine ends.
  if (respawingOnce) return;
  respawingOnce = true;
  SetChaseCameraEnabled(false);
  if (CarController* car = playerCar()) car->KillEngine();
  StartRoutine(Fade_In_Out());
}

Routine GameManager::Fade_In_Out() {
  co_await WaitForSeconds{2.0f};
  SetShowing(blackScreen, true);
  co_await WaitForSeconds{1.0f};
  // The order matters: ReSpawn records where the car fell and moves it, ResetCar rights it, and
  // SettleRespawnedCar then has the last word on speed and heading. All of it happens behind the
  // black screen, three seconds after the fall.
  ReSpawn();
  ResetCar();
  SettleRespawnedCar();
  co_await WaitForSeconds{1.5f};
  SetShowing(blackScreen, false);
  if (CarController* car = playerCar()) car->StartEngine();
  // Cleared last, so CatchCarOutsideWorld cannot start a second respawn while this one is under
  // way.
  respawingOnce = false;
}

void GameManager::ReSpawn() {
  SceneObject* car = CurrentPlayerVehicle.get();
  if (car) {
    const Vector3 from = car->node().position();
    // Taken before the move, since SettleRespawnedCar later needs the place of the fall to turn
    // the car away from it.
    mFellAt = from;
    Dist.resize(Respawn_Objects.size());
    int best = -1;
    for (size_t i = 0; i < Respawn_Objects.size(); ++i) {
      // An unset point is skipped but keeps its index, so Dist still lines up with
      // Respawn_Objects. For distances 40, 25 and 25 the second point is chosen. If the car's
      // position is NaN, no comparison succeeds and the first set point is used.
      if (!Respawn_Objects[i]) continue;
      Dist[i] = Vector3::Distance(from, Respawn_Objects[i]->node().position());
      // Strictly nearer only: among equal distances the earliest point wins.
      if (best < 0 || Dist[i] < Dist[best]) best = static_cast<int>(i);
    }
    if (best >= 0) {
      car->node().SetPosition(Respawn_Objects[best]->node().position());
    } else if (!mNoRespawnLogged) {
      mNoRespawnLogged = true;
      Log::Error("The driving scene has no respawn point; the car stays where it fell");
    }
  }
  SetChaseCameraEnabled(true);
}

void GameManager::SettleRespawnedCar() {
  SceneObject* car = CurrentPlayerVehicle.get();
  if (!car) return;
  // Whatever speed it fell in with is gone: a car put back on the quay at speed,
  // facing the water, drives straight back in.
  if (Rigidbody* body = car->GetComponent<Rigidbody>(); body && !body->isKinematic()) {
    body->SetVelocity(Vector3::zero());
    body->SetAngularVelocity(Vector3::zero());
  }
  float heading = 0.0f;
  // Setting only the heading also levels the car. Without a lane nearby it keeps the rotation
  // ResetCar left.
  if (LaneHeadingNear(car->node().position(), mFellAt, heading))
    car->node().SetRotation(Quaternion::Euler(0.0f, heading, 0.0f));
}

bool GameManager::LaneHeadingNear(const Vector3& at, const Vector3& awayFrom, float& heading) const {
  TrafficLaneManager* traffic = TrafficLaneManager::Instance.get();
  if (!traffic || !traffic->ActiveMapTrafficData) return false;
  // Lanes are sampled about every 2 m; a respawn needs a direction, not a point.
  constexpr float kSampleSpacing = 2.0f;
  // Starting at the squared radius, 1600, makes the nearest-so-far test enforce the search limit
  // as well. `heading` is written only on success.
  float bestSqr = kLaneSearchRadius * kLaneSearchRadius;
  Vector3 bestAlong = Vector3::zero();
  for (TrafficRoadData& road : traffic->ActiveMapTrafficData->RoadData) {
    // Intersection pieces turn; a car put there would face across the junction.
    if (road.IntersectionID >= 0) continue;
    for (TrafficLaneData& lane : road.Lanes) {
      LaneBezierHandler* curve = lane.Bezier.get();
      if (!curve) continue;
      const float length = curve->GetLength(10, false);
      // A 35 m lane gets 18 steps, so 19 points about 1.9 m apart, both ends included. The lower
      // bound of 1 prevents a division by zero on a lane of no length; the upper one caps the
      // work, so lanes over 2000 m are sampled more coarsely.
      const int samples = std::clamp(static_cast<int>(std::ceil(length / kSampleSpacing)), 1, 1000);
      for (int i = 0; i <= samples; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(samples);
        const Vector3 p = curve->GetPosition(t, true);
        // Distance is measured on the ground plane, so a lane on a bridge overhead would otherwise
        // count as very near.
        if (std::fabs(p.y - at.y) > kLaneSearchHeight) continue;
        const float sqr = (p.x - at.x) * (p.x - at.x) + (p.z - at.z) * (p.z - at.z);
        if (sqr >= bestSqr) continue;
        const Vector3 v = curve->GetVelocity(t);
        const Vector3 flat{v.x, 0.0f, v.z};
        // A point without a horizontal direction gives no heading. It is rejected before bestSqr
        // is updated, so a slightly farther usable point can still win.
        if (flat.sqrMagnitude() < 1e-6f) continue;
        bestSqr = sqr;
        bestAlong = flat;
      }
    }
  }
  if (bestAlong == Vector3::zero()) return false;
  // The lane's own direction unless it leads back toward the water.
  const Vector3 away{at.x - awayFrom.x, 0.0f, at.z - awayFrom.z};
  if (Vector3::Dot(bestAlong, away) < 0.0f) bestAlong = -bestAlong;
  // The x component goes first because the heading is measured from +z toward +x: 0 is +z and 90
  // is +x. A lane along (1, 0, 0) with the water on its +x side is flipped to (-1, 0, 0) and gives
  // -90.
  heading = std::atan2(bestAlong.x, bestAlong.z) * Mathf::Rad2Deg;
  return true;
}

// ---------------------------------------------------------------------------
// Leaving the world

void GameManager::MeasureWorld() {
  Scene* scene = owner().scene();
  if (!scene) return;
  bool any = false;
  Bounds world;
  for (Collider* collider : scene->FindObjectsOfType<Collider>()) {
    // Bodies move (traffic parks far under the map); the map is what stands still.
    if (collider->attachedRigidbody()) continue;
    const Bounds b = collider->bounds();
    // The first box is copied, not merged: growing a default Bounds would also take in that
    // default box. With the lowest geometry at -4, KillHeight becomes -19.
    if (!any) {
      world = b;
      any = true;
    } else {
      world.Encapsulate(b);
    }
  }
  // With no static collider there are no limits to test against, and CatchCarOutsideWorld stays
  // off.
  mWorldMeasured = any;
  if (!any) return;
  WorldBounds = world;
  KillHeight = world.min().y - kKillMargin;
}

void GameManager::CatchCarOutsideWorld() {
  if (respawingOnce || !mWorldMeasured) return;
  SceneObject* car = CurrentPlayerVehicle.get();
  if (!car) return;
  const Vector3 p = car->node().position();
  const Vector3 lo = WorldBounds.min(), hi = WorldBounds.max();
  // Height is limited only downward, so a high jump is fine. Sideways, a map ending at x = 200
  // lets the car go to 250. Comparisons with NaN are false, so these two tests would miss a broken
  // position; hence the separate finite check.
  const bool below = p.y < KillHeight;
  const bool outside = p.x < lo.x - kOutsideMargin || p.x > hi.x + kOutsideMargin ||
                       p.z < lo.z - kOutsideMargin || p.z > hi.z + kOutsideMargin;
  // A position gone to NaN is outside everything as well.
  const bool lost = !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z);
  if (!below && !outside && !lost) return;
  Log::Info("The player car left the world; taking it back to land");
  DroppedIntoWater();
}

}  // namespace pc
