#include "scene/DemoDriver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dressing/policeSirens.h"
#include "platform/core/Engine.h"
#include "platform/math/Mathf.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/ui/UIPanel.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/OnScreenControls.h"
#include "scene/GameManager.h"
#include "traffic/MapTrafficData.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {

namespace {

constexpr float kKmhToMs = 1.0f / 3.6f;
// [Units: m] Pure pursuit: the point steered at lies this far ahead, plus
// kLookAheadPerSpeed metres per m/s, within [kMinLookAhead, kMaxLookAhead].
constexpr float kMinLookAhead = 6.0f;
constexpr float kMaxLookAhead = 18.0f;
constexpr float kLookAheadBase = 4.0f;
constexpr float kLookAheadPerSpeed = 0.55f;
// The arc toward the point steered at may ask this much more grip than the plan's curves.
constexpr float kArcGripShare = 1.3f;
// [Units: m] Half the stretch over which a curve's bend is measured.
constexpr float kBendHalfSpan = 3.0f;
// [Units: m] The speed plan looks this far beyond the braking distance, and never more than kMaxHorizon.
constexpr float kHorizonMargin = 25.0f;
constexpr float kMaxHorizon = 140.0f;
// [Units: m/s] Speed when the point steered at lies behind the car (turning round).
constexpr float kTurnAroundSpeed = 3.0f;
// [Units: deg] The point steered at counts as behind beyond this angle.
constexpr float kBehindAngle = 100.0f;
// Pedals: throttle = kThrottleBase + kThrottleGain x (missing speed in m/s); the
// brake gets kBrakeGain per m/s of excess beyond kCoastBand.
constexpr float kThrottleBase = 0.2f;
constexpr float kThrottleGain = 0.6f;
constexpr float kBrakeGain = 0.4f;
constexpr float kCoastBand = 0.6f;
// [Units: s] From a change of the pedals to the car following it.
constexpr float kPedalLag = 0.6f;
// [Units: m/s] Planned speeds below this mean standing on the brake.
constexpr float kStandStill = 0.3f;
// Stuck: a planned speed above kStuckPlanned with this much throttle while the
// car moves slower than kStuckSpeed.
constexpr float kStuckPlanned = 1.5f;
constexpr float kStuckThrottle = 0.3f;
constexpr float kStuckSpeed = 0.4f;
constexpr float kReverseThrottle = -0.8f;
// [Units: s] Three stalls within this time and the car is reset instead of reversed.
constexpr float kStallMemory = 30.0f;
constexpr int kStallsBeforeReset = 3;
// Backed off more than kBackOffsBeforeTurning times with less than
// kGiveWayProgress metres of route in between, the car turns round instead.
constexpr int kBackOffsBeforeTurning = 1;
constexpr float kGiveWayProgress = 30.0f;
// The car's up axis against the way gravity points: below this it is on its roof or side.
constexpr float kUprightDot = 0.35f;
// [Units: m] A move farther than this in one step is a teleport (respawn, reset by someone else).
constexpr float kTeleportDistance = 8.0f;
// Obstacles: spheres of kProbeRadius swept along the route in chords of
// kProbeChord metres, as far as the braking distance plus kProbeMargin, within
// [kMinProbe, kMaxProbe]. [Units: m]
constexpr float kProbeRadius = 0.6f;
constexpr float kProbeChord = 8.0f;
constexpr float kProbeMargin = 8.0f;
constexpr float kMinProbe = 12.0f;
constexpr float kMaxProbe = 45.0f;
constexpr int kMaxProbeChords = 8;
// [Units: m] The bumper ahead of the front axle.
constexpr float kBumperOverhang = 0.9f;
// Junctions: a junction entry within kYieldLook metres is held while traffic
// moving faster than kYieldMovingSpeed crosses the kYieldReach metres of junction
// beyond it, at most kMaxYield seconds. Traffic whose heading is within
// acos(kSameWay) of the car's goes the same way. [Units: m, m/s, s]
constexpr float kYieldLook = 25.0f;
constexpr float kYieldReach = 10.0f;
constexpr float kYieldMovingSpeed = 1.5f;
constexpr float kYieldStopShort = 1.5f;
constexpr float kMaxYield = 5.0f;
constexpr float kSameWay = 0.8f;
// Siren: on for kSirenOn + up to kSirenOnSpread seconds, off for kSirenOff + up to kSirenOffSpread.
constexpr float kSirenOn = 8.0f;
constexpr float kSirenOnSpread = 7.0f;
constexpr float kSirenOff = 20.0f;
constexpr float kSirenOffSpread = 20.0f;

Vector3 Flat(const Vector3& v) {
  return {v.x, 0.0f, v.z};
}

// The wrapped difference of two headings. [Units: rad]
float HeadingDelta(float a, float b) {
  float d = std::fmod(b - a, 2.0f * Mathf::PI);
  if (d > Mathf::PI) d -= 2.0f * Mathf::PI;
  if (d < -Mathf::PI) d += 2.0f * Mathf::PI;
  return d;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

DemoDriver* DemoDriver::Engage(uint32_t seed) {
  GameManager* gm = GameManager::instance.get();
  if (!gm) return nullptr;
  if (DemoDriver* existing = gm->GetComponent<DemoDriver>()) return existing;
  DemoDriver& driver = gm->owner().AddComponent<DemoDriver>();
  driver.Seed = seed;
  return &driver;
}

void DemoDriver::Start() {
  mRng.seed(Seed != 0 ? Seed : Random::CurrentSeed());
  InstallDeviceInput();
}

void DemoDriver::OnEnable() {
  InstallDeviceInput();
}

void DemoDriver::OnDisable() {
  ReleaseDeviceInput();
  mCommand = DriveInput{};
  if (CarController* car = mCar.get()) car->SetInput(mCommand);
}

void DemoDriver::OnDestroy() {
  ReleaseDeviceInput();
}

void DemoDriver::InstallDeviceInput() {
  GameManager* gm = Manager();
  OnScreenControls* controls = gm ? gm->onScreenControls.get() : nullptr;
  if (!controls) return;
  // The controls keep asking the devices every frame; from now on the devices are this driver.
  controls->SetDeviceInput([self = Ref<DemoDriver>(this)] { return self ? self->mCommand : DriveInput{}; });
}

void DemoDriver::ReleaseDeviceInput() {
  GameManager* gm = Manager();
  if (OnScreenControls* controls = gm ? gm->onScreenControls.get() : nullptr)
    controls->SetDeviceInput(&OnScreenControls::ReadKeyboardAndGamepad);
}

GameManager* DemoDriver::Manager() const {
  return GameManager::instance.get();
}

float DemoDriver::Draw01() {
  return static_cast<float>(mRng() % 10000u) / 10000.0f;
}

// ---------------------------------------------------------------------------
// The network

const MapTrafficData* DemoDriver::Network() const {
  TrafficLaneManager* traffic = TrafficLaneManager::Instance.get();
  return traffic ? traffic->ActiveMapTrafficData : nullptr;
}

DemoDriver::LaneId DemoDriver::currentLane() const {
  return mRoute.currentLane();
}

// ---------------------------------------------------------------------------
// The route: the lanes ahead as a polyline with the distance along it.

void DemoDriver::ClearRoute() {
  mRoute.Clear();
  mLostTimer = 0.0f;
  mClosestApproach = std::numeric_limits<float>::infinity();
}

bool DemoDriver::FindRoute(const Vector3& position, const Vector3& forward) {
  ClearRoute();
  ++mRouteSearches;
  return mRoute.Find(Network(), position, forward);
}

// ---------------------------------------------------------------------------
// Each physics step

void DemoDriver::Update() {
  GameManager* gm = Manager();
  if (!gm) return;
  // The tank ran dry and the refill has finished: back on the road.
  if (gm->Fuel_Panel && gm->Fuel_Panel->showing() && !gm->Fill_fuel_start) gm->OnClickFuelFill();
}

void DemoDriver::FixedUpdate() {
  const float dt = Time::fixedDeltaTime();
  GameManager* gm = Manager();
  CarController* car = gm ? gm->playerCar() : nullptr;
  if (!car) {
    mMode = Mode::Idle;
    mCar.reset();
    return;
  }
  SceneNode& node = car->node();
  const Vector3 position = node.position();
  if (car != mCar.get()) {
    // A new car (a preset change recreates it where the old one stood): same route, fresh state.
    mCar = Ref<CarController>(car);
    float front = -std::numeric_limits<float>::infinity();
    float rear = std::numeric_limits<float>::infinity();
    for (const CarController::Wheel& w : car->wheels()) {
      if (!w.collider) continue;
      const float z = node.InverseTransformPoint(w.collider->node().position()).z;
      front = std::max(front, z);
      rear = std::min(rear, z);
    }
    mWheelbase = front > rear ? front - rear : 2.8f;
    mFrontAxle = front > rear ? front : 1.4f;
    mLastPosition = position;
    mMode = Mode::Drive;
    mStuckTimer = mReverseTimer = mFlippedTimer = mBlockedTimer = 0.0f;
  }

  // In the water the controller's respawn has the car; the route is looked for again afterwards.
  if (gm->respawingOnce) {
    mInWater = true;
    mMode = Mode::Idle;
    HandOver(DriveInput{0.0f, 1.0f, 0.0f, false});
    return;
  }
  if (mInWater || Vector3::Distance(position, mLastPosition) > kTeleportDistance) {
    mInWater = false;
    ClearRoute();
  }
  mLastPosition = position;
  if (mMode == Mode::Idle) mMode = Mode::Drive;

  UpdateSiren(dt);
  if (mStallWindow > 0.0f) mStallWindow -= dt;

  const Vector3 up = (-Physics::gravity()).normalized();
  if (Vector3::Dot(node.up(), up) < kUprightDot) {
    mFlippedTimer += dt;
    if (mFlippedTimer >= kFlippedTime) ResetCar(*car);
    HandOver(DriveInput{});
    return;
  }
  mFlippedTimer = 0.0f;

  if (mRoute.empty() && !FindRoute(position, node.forward())) {
    mMode = Mode::Idle;
    HandOver(DriveInput{0.0f, 1.0f, 0.0f, false});
    return;
  }
  mRoute.TrackProgress(position);
  mRoute.Extend(Network());
  // Lost: farther from the route than kLostDistance, and than it has been since the
  // route was found (a car finding its way to a far lane is not lost).
  mClosestApproach = std::min(mClosestApproach, mRoute.crossTrack());
  if (mRoute.crossTrack() > std::max(kLostDistance, mClosestApproach + kLostMargin)) {
    mLostTimer += dt;
    if (mLostTimer >= kLostTime) {
      // Thrown off the route (a jump, a crash): the nearest lane from here.
      FindRoute(position, node.forward());
      mRoute.TrackProgress(position);
    }
  } else {
    mLostTimer = 0.0f;
  }
  Drive(*car, dt);
}

void DemoDriver::HandOver(const DriveInput& input) {
  mCommand = input;
  if (CarController* car = mCar.get()) car->SetInput(input);
}

void DemoDriver::Drive(CarController& car, float dt) {
  const float speed = car.forwardSpeed();
  const float lookAhead =
      Mathf::Clamp(kLookAheadBase + kLookAheadPerSpeed * std::fabs(speed), kMinLookAhead, kMaxLookAhead);
  float alpha = 0.0f;
  float arc = 0.0f;
  const float steer = SteerToward(car, mRoute.PointAt(mRoute.progress() + lookAhead), speed, alpha, arc);

  if (mMode == Mode::Reverse) {
    mReverseTimer -= dt;
    if (mReverseTimer <= 0.0f) mMode = Mode::Drive;
    // Backing up, the nose swings the other way: steer against the side the route
    // lies on, chosen once, as the route swings across the nose while backing.
    if (mReverseSteer == 0.0f) mReverseSteer = alpha > 0.0f ? -1.0f : 1.0f;
    HandOver(DriveInput{kReverseThrottle, 0.0f, mReverseSteer, false});
    return;
  }

  float planned = PlannedSpeed(speed);
  // The arc to the point steered at bends harder than the lane when the car is off
  // its line (the way out of a junction, after a knock): no faster than that arc allows.
  if (arc > 1e-3f) planned = std::min(planned, std::sqrt(kCornerGrip * kArcGripShare / arc));
  const bool turningRound = std::fabs(alpha) * Mathf::Rad2Deg > kBehindAngle;
  if (turningRound) planned = std::min(planned, kTurnAroundSpeed);
  // Turning round, the route ahead lies beside and behind the car, across the traffic it leaves.
  mObstacleDistance = turningRound ? -1.0f : ObstacleAhead(car, speed);
  if (mObstacleDistance >= 0.0f) {
    float clear = std::sqrt(std::max(0.0f, 2.0f * kPlanBrake * (mObstacleDistance - kStopGap)));
    planned = std::min(planned, clear);
  }
  if (!turningRound) planned = std::min(planned, YieldSpeed(speed, dt));
  if (mObstacleDistance >= 0.0f && planned < 1.0f && std::fabs(speed) < 1.0f) {
    // Standing behind something that does not move off: a vehicle waiting for the
    // car to leave its lane, a wall after a spin. Backing off clears both.
    mBlockedTimer += dt;
    if (mBlockedTimer >= kPatience) GiveWay(car);
  } else {
    mBlockedTimer = 0.0f;
  }
  if (!car.engineRunning()) planned = 0.0f;

  DriveInput input;
  input.steer = steer;
  const float missing = planned - speed;
  if (planned < kStandStill) {
    input.brake = 1.0f;
  } else if (missing > -kCoastBand * 0.5f) {
    input.throttle = Mathf::Clamp01(kThrottleBase + kThrottleGain * missing);
  } else if (missing < -kCoastBand) {
    input.brake = Mathf::Clamp01((-missing - kCoastBand) * kBrakeGain + 0.1f);
  }
  HandOver(input);

  if (planned > kStuckPlanned && input.throttle > kStuckThrottle && std::fabs(speed) < kStuckSpeed) {
    mStuckTimer += dt;
    if (mStuckTimer >= kStuckTime) Recover(car);
  } else {
    mStuckTimer = 0.0f;
  }
}

float DemoDriver::SteerToward(CarController& car, const Vector3& target, float speed, float& alpha,
                              float& arc) const {
  const Vector3 local = car.node().InverseTransformDirection(target - car.node().position());
  alpha = std::atan2(local.x, local.z);
  const float reach = std::max(std::sqrt(local.x * local.x + local.z * local.z), 1.0f);
  // Pure pursuit: the arc through the point steered at, and the wheel angle that drives it.
  arc = std::fabs(2.0f * std::sin(alpha)) / reach;
  const float wheel = std::atan(2.0f * mWheelbase * std::sin(alpha) / reach) * Mathf::Rad2Deg;
  const CarSettings& s = car.settings();
  const float share = Mathf::Clamp01(std::fabs(speed) / kKmhToMs / std::max(s.topSpeed, 1.0f));
  const float lock =
      Mathf::Lerp(s.maxSteerAngle, s.highSpeedSteerAngle, share * car.handling().steeringAssist);
  if (std::fabs(alpha) * Mathf::Rad2Deg > kBehindAngle) return alpha > 0.0f ? 1.0f : -1.0f;
  return Mathf::Clamp(wheel / std::max(lock, 1.0f), -1.0f, 1.0f);
}

float DemoDriver::PlannedSpeed(float speed) const {
  const float cruise = CruiseSpeed * kKmhToMs;
  const float junction = JunctionSpeed * kKmhToMs;
  const float horizon = std::min(speed * speed / (2.0f * kPlanBrake) + kHorizonMargin, kMaxHorizon);
  float planned = cruise;
  // Every point ahead limits the speed now to what still lets the car brake down to
  // its own limit there, braking from where it will be once the pedals have acted.
  const float braking = mRoute.progress() + std::max(speed, 0.0f) * kPedalLag;
  for (size_t j = mRoute.segment();
       j < mRoute.points().size() && mRoute.points()[j].distance <= mRoute.progress() + horizon; ++j) {
    const float at = std::max(mRoute.points()[j].distance, mRoute.progress());
    const float ahead = std::max(at - braking, 0.0f);
    float limit = cruise;
    const float bend =
        std::fabs(HeadingDelta(mRoute.HeadingAt(at - kBendHalfSpan), mRoute.HeadingAt(at + kBendHalfSpan))) /
        (2.0f * kBendHalfSpan);
    if (bend > 1e-4f) limit = std::min(limit, std::sqrt(kCornerGrip / bend));
    if (mRoute.points()[j].junction) limit = std::min(limit, junction);
    planned = std::min(planned, std::sqrt(limit * limit + 2.0f * kPlanBrake * ahead));
  }
  if (mRoute.ends() && !mRoute.points().empty()) {
    const float left = mRoute.points().back().distance - mRoute.progress() - kStopGap * 0.5f;
    planned = std::min(planned, std::sqrt(std::max(0.0f, 2.0f * kPlanBrake * left)));
  }
  return planned;
}

float DemoDriver::ObstacleAhead(CarController& car, float speed) {
  static const uint32_t kMask = Layers::GetMask({"AI", "Obstacle", "Buildings"});
  const SceneNode& node = car.node();
  const float reach =
      Mathf::Clamp(speed * speed / (2.0f * kPlanBrake) + kStopGap + kProbeMargin, kMinProbe, kMaxProbe);
  // The probes run at the car's height above the route, from the front bumper along the route.
  const float height = Mathf::Clamp(node.position().y - mRoute.PointAt(mRoute.progress()).y, 0.3f, 1.5f);
  // From the front axle, inside the car's own body (not probed), so that something
  // already touching the bumper is still met; distances are counted from the bumper.
  Vector3 from = node.position() + node.forward() * mFrontAxle;
  float along = mRoute.progress() + mFrontAxle;
  float travelled = -kBumperOverhang;
  for (int chord = 0; chord < kMaxProbeChords && travelled < reach; ++chord) {
    along += kProbeChord;
    const Vector3 to = mRoute.PointAt(along) + Vector3{0.0f, height, 0.0f};
    const Vector3 dir = to - from;
    const float len = dir.magnitude();
    if (len < 0.5f) continue;
    RaycastHit hit;
    const float cast = std::min(len, reach - travelled);
    if (Physics::SphereCast(from, kProbeRadius, dir / len, hit, cast, kMask))
      return std::max(travelled + hit.distance, 0.0f);
    from = to;
    travelled += len;
  }
  return -1.0f;
}

float DemoDriver::YieldSpeed(float speed, float dt) {
  static const uint32_t kMask = Layers::GetMask({"AI"});
  if (mRoute.points().size() < 2 || mRoute.points()[mRoute.segment()].junction) {
    // In the junction (or without one ahead) the car clears it; the next one gets a fresh look.
    mYieldTimer = 0.0f;
    return std::numeric_limits<float>::infinity();
  }
  float entry = -1.0f;
  for (size_t j = mRoute.segment() + 1;
       j < mRoute.points().size() && mRoute.points()[j].distance <= mRoute.progress() + kYieldLook; ++j) {
    if (mRoute.points()[j].junction) {
      entry = mRoute.points()[j].distance - mRoute.progress();
      break;
    }
  }
  if (entry < 0.0f || mYieldTimer >= kMaxYield) return std::numeric_limits<float>::infinity();
  // Traffic crossing the junction does not stop for a car that pulls out in front of it.
  const float along = mRoute.progress() + entry;
  const Vector3 heading = Flat(mRoute.PointAt(along + 2.0f) - mRoute.PointAt(along)).normalized();
  bool crossing = false;
  for (Collider* c : Physics::OverlapSphere(mRoute.PointAt(along + kYieldReach), kYieldReach, kMask)) {
    Rigidbody* body = c->attachedRigidbody();
    if (!body) continue;
    const Vector3 v = Flat(body->velocity());
    if (v.magnitude() < kYieldMovingSpeed) continue;
    // Traffic going the car's way through the junction is the obstacle probe's business.
    if (Vector3::Dot(v.normalized(), heading) > kSameWay) continue;
    crossing = true;
    break;
  }
  if (!crossing) return std::numeric_limits<float>::infinity();
  if (std::fabs(speed) < 1.0f) mYieldTimer += dt;
  return std::sqrt(std::max(0.0f, 2.0f * kPlanBrake * (entry - kYieldStopShort)));
}

void DemoDriver::Recover(CarController& car) {
  mStuckTimer = 0.0f;
  if (mStallWindow <= 0.0f) mRecentStalls = 0;
  ++mRecentStalls;
  mStallWindow = kStallMemory;
  if (mRecentStalls >= kStallsBeforeReset) {
    mRecentStalls = 0;
    ResetCar(car);
    return;
  }
  ++mReverses;
  mMode = Mode::Reverse;
  mReverseTimer = kReverseTime;
  mReverseSteer = 0.0f;
}

void DemoDriver::GiveWay(CarController& car) {
  mBlockedTimer = 0.0f;
  if (mRoute.coveredDistance() - mGiveWayAt > kGiveWayProgress) mGiveWays = 0;
  mGiveWayAt = mRoute.coveredDistance();
  if (++mGiveWays > kBackOffsBeforeTurning) {
    // Backing off did not free the way (a vehicle that waits for as long as the
    // car stands anywhere on its line): take the lane the other way.
    mGiveWays = 0;
    ++mTurnArounds;
    FindRoute(car.node().position(), -car.node().forward());
    return;
  }
  ++mReverses;
  mMode = Mode::Reverse;
  mReverseTimer = kReverseTime;
  mReverseSteer = 0.0f;
}

void DemoDriver::ResetCar(CarController& car) {
  car.reset_car();
  if (Rigidbody* body = car.body(); body && !body->isKinematic()) {
    body->SetVelocity(Vector3::zero());
    body->SetAngularVelocity(Vector3::zero());
  }
  ++mResets;
  mFlippedTimer = 0.0f;
  mStuckTimer = 0.0f;
  mMode = Mode::Drive;
  mLastPosition = car.node().position();
  ClearRoute();
}

void DemoDriver::UpdateSiren(float dt) {
  policeSirens* siren = policeSirens::Instance.get();
  GameManager* gm = Manager();
  if (!UseSiren || !siren || !gm) return;
  const auto interval = [&](bool on) {
    return on ? kSirenOn + kSirenOnSpread * Draw01() : kSirenOff + kSirenOffSpread * Draw01();
  };
  if (mSirenTimer < 0.0f) mSirenTimer = interval(siren->IsSirenOn());
  mSirenTimer -= dt;
  if (mSirenTimer > 0.0f) return;
  gm->PoiceSirenSetting();
  mSirenTimer = interval(siren->IsSirenOn());
}

}  // namespace pc
