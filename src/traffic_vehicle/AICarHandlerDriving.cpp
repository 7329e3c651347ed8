// Driving itself: steering and throttle toward a point, the obstacle fan, the
// wheels and the anti-roll bars of a vehicle off its rails.

#include <cmath>
#include <utility>

#include "platform/core/SceneObject.h"
#include "platform/math/Mathf.h"
#include "platform/math/Quaternion.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic_vehicle/AICarHandler.h"

namespace pc {

namespace {

// [Units: mph per m/s]
constexpr float kMphPerMetrePerSecond = 2.23694f;
constexpr float kRadToDeg = 57.29578f;

// Obstacle fan: sphere radius and reach. [Units: m]
constexpr float kObstacleRadius = 1.0f;
constexpr float kObstacleRange = 15.0f;

// The friction curves are edited as local copies, so each must be set again to reach the wheel;
// their other values stay unchanged.
void SetStiffness(WheelCollider& wheel, float forward, float sideways) {
  WheelFrictionCurve f = wheel.forwardFriction();
  f.stiffness = forward;
  wheel.SetForwardFriction(f);
  WheelFrictionCurve s = wheel.sidewaysFriction();
  s.stiffness = sideways;
  wheel.SetSidewaysFriction(s);
}

}  // namespace

// ---------------------------------------------------------------------------
// Driving itself

float AICarHandler::FixDegrees(float Input) {
  while (Input < 0.0f) Input += 360.0f;
  while (Input > 360.0f) Input -= 360.0f;
  while (Input > 180.0f) Input -= 360.0f;
  // Input is in (-180, 180] by now, and the half turn is taken towards zero: 190 became -170 and
  // gives 10, while 0 gives -180.
  return Input < 0.0f ? Input + 180.0f : Input - 180.0f;
}

void AICarHandler::AIInputCalculation(const Vector3& SourcePos, const Vector3& TargetPos, float& Distance,
                                      float DeltaTime) {
  const float dt = DeltaTime;
  Distance = Vector3::Distance(SourcePos, TargetPos);

  const float theta = std::atan2(SourcePos.z - TargetPos.z, SourcePos.x - TargetPos.x) * kRadToDeg;
  const float yaw = node().localEulerAngles().y;
  // The angle runs from target to source, and FixDegrees turns it round. At yaw 0 a target
  // straight along +z gives -90 - 90 = -180, so an error of 0; a target along +x gives 180 - 90 =
  // 90, so an error of +90, a right turn.
  const float headingError = -FixDegrees(theta + yaw - 90.0f);

  Inputs.RaycastSpeedAdjustment = 1.0f;
  bool close = false;
  float sum = 0.0f;
  for (size_t i = 0; i < RaycastHitDistance.size(); ++i) {
    const float h = RaycastHitDistance[i];
    if (h < 0.0f) continue;
    // Maps the ray index to its side, negative for left and positive for right. With an 80 degree
    // fan and 20 degree steps, rays 0 to 3 give -1, -0.5, 0 and 0.5.
    const float c = 2.0f * AngleInc * static_cast<float>(i) / VisionAngle - 1.0f;
    float contribution;
    if (Mathf::Approximately(c, 0.0f)) {
      Inputs.RaycastSpeedAdjustment = Mathf::Clamp(h / kObstacleRange - 0.5f, -1.0f, 1.0f);
      // The 0.25 leaves a dead zone: an obstacle between 3.75 m and 7.5 m gives 0, and only a
      // nearer one turns negative, which counts as blocked below. At 3 m the result is 0.2 - 0.5 +
      // 0.25 = -0.05.
      if (Inputs.RaycastSpeedAdjustment <= 0.0f) {
        Inputs.RaycastSpeedAdjustment += 0.25f;
        if (Inputs.RaycastSpeedAdjustment >= 0.0f) Inputs.RaycastSpeedAdjustment = 0.0f;
      }
      close = h <= 10.0f;
      // An obstacle dead ahead has no side of its own, so the push goes the way the previous tick
      // was already steering, and grows as the obstacle gets nearer.
      const float s = Inputs.InputHorizontal > 0.0f ? 0.25f : -0.25f;
      contribution = (s - c) * (1.0f - h / 30.0f);
    } else if (c > 0.0f) {
      // Side rays push away from their obstacle, harder the closer they are to the middle: c = 0.5
      // gives -0.6 (left), c = -0.5 gives 0.6 and c = -1 only 0.1. Distance plays no part here.
      contribution = Mathf::Clamp(c - 1.1f, -1.0f, 0.0f);
    } else {
      contribution = Mathf::Clamp(c + 1.1f, 0.0f, 1.0f);
    }
    sum += contribution;
  }

  // The throttle read here is still the previous tick's.
  if (Inputs.RaycastSpeedAdjustment < 0.0f || close ||
      (Inputs.InputAcceleration >= 0.1f && std::fabs(Inputs.Speed) < 5.0f)) {
    // Being blocked for 2 s starts reversing. While the way stays blocked the timer is put back to
    // 5 on each tick, so the 5 s of further reversing are counted only once it is clear.
    Inputs.WantToReverseTimer += dt;
    if (Inputs.WantToReverseTimer >= 2.0f) {
      Inputs.WantToReverse = true;
      Inputs.WantToReverseTimer = 5.0f;
    }
  } else if (Inputs.WantToReverse) {
    Inputs.WantToReverseTimer -= dt;
    if (Inputs.WantToReverseTimer < 0.0f) {
      Inputs.WantToReverse = false;
      // Starting from -8, a vehicle blocked again right away needs 10 s before it reverses once
      // more, which keeps it from rocking back and forth. Clear driving brings the timer back to
      // 0.
      Inputs.WantToReverseTimer = -8.0f;
    }
  } else {
    Inputs.WantToReverseTimer = Mathf::MoveTowards(Inputs.WantToReverseTimer, 0.0f, dt);
  }

  Inputs.RaycastHorizontalAdjustment = Mathf::Clamp(sum, -1.0f, 1.0f);
  const float adjustment = Inputs.WantToReverse ? 0.0f : Inputs.RaycastHorizontalAdjustment;
  // A heading error of MaxSteer degrees already gives full steering; obstacles add to that or take
  // from it.
  Inputs.InputHorizontal = Mathf::Clamp(headingError / Config.MaxSteer + adjustment, -1.0f, 1.0f);

  if (Inputs.WantToReverse) {
    Inputs.InputAcceleration = -0.2f;
    // Going backwards, the opposite lock is what swings the nose towards the target.
    Inputs.InputHorizontal = -Inputs.InputHorizontal;
  } else {
    // The negative values have served the blocked check above; as a factor they would flip the
    // sign of the throttle, so at least 0.1 is kept.
    Inputs.RaycastSpeedAdjustment = Mathf::Clamp(Inputs.RaycastSpeedAdjustment, 0.1f, 1.0f);
    const float upper = Inputs.Speed > Config.MaxSpeed ? 0.0f : 1.0f;
    // The throttle eases off with steering and speed together: full lock gives 0 at half of
    // MaxSpeed and -1, which is braking, at MaxSpeed. Above MaxSpeed it cannot be positive.
    Inputs.InputAcceleration =
        Mathf::Clamp(1.0f - std::fabs(2.0f * Inputs.InputHorizontal * Inputs.Speed / Config.MaxSpeed), -1.0f,
                     upper) *
        Inputs.RaycastSpeedAdjustment;
  }
}

void AICarHandler::UpdateVehicle(float DeltaTime) {
  const float dt = DeltaTime;
  if (SelfRigidbody && SelfRigidbody->constraints() == RigidbodyConstraints::FreezeRotationZ) {
    Vector3 euler = node().localEulerAngles();
    euler.z = 0.0f;
    node().SetLocalEulerAngles(euler);
  }

  const float forwardSpeed =
      SelfRigidbody ? node().InverseTransformDirection(SelfRigidbody->velocity()).z * kMphPerMetrePerSecond
                    : 0.0f;
  // The speed used for driving follows the body by at most 50 mph per second, so a sudden stop
  // from 50 mph takes a second to show here.
  Inputs.Speed = Mathf::MoveTowards(Inputs.Speed, forwardSpeed, 50.0f * dt);

  for (const Ref<SceneObject>& wheel : Config.WheelTransforms)
    if (wheel) wheel->node().Rotate({Inputs.Speed * 70.0f * dt, 0.0f, 0.0f});

  // Visual steering; with exactly two wheel objects only the first one steers.
  auto steerWheel = [&](size_t index) {
    if (index >= Config.WheelTransforms.size() || index >= Config.FrontWheelsInitalRotations.size()) return;
    const Ref<SceneObject>& wheel = Config.WheelTransforms[index];
    if (!wheel) return;
    SceneNode& n = wheel->node();
    // The current x angle is kept because it carries the rolling; only the steering angle is
    // replaced. The first wheel objects must be in the order of FrontWheels, whose initial angles
    // are used.
    const Quaternion goal = Quaternion::Euler(
        n.localEulerAngles().x,
        Config.FrontWheelsInitalRotations[index].y + Inputs.InputHorizontal * Config.MaxSteer, 0.0f);
    n.SetLocalRotation(Quaternion::Lerp(n.localRotation(), goal, 5.0f * dt));
  };
  steerWheel(0);
  if (Config.WheelTransforms.size() > 2) steerWheel(1);

  // AIInputCalculation gives exactly -1 only when its clamp bottoms out and RaycastSpeedAdjustment
  // is 1, so an obstacle ahead rules the handbrake out.
  Inputs.IsHandbrakeActive = Inputs.Speed > 30.0f && Inputs.InputAcceleration == -1.0f;
  Inputs.InputBrake = Inputs.IsHandbrakeActive ? 1.0f : 0.0f;

  if ((Inputs.InputAcceleration > 0.0f && Inputs.WantedRPM >= 0.0f) ||
      (Inputs.InputAcceleration < 0.0f && Inputs.WantedRPM <= 0.0f)) {
    // Each tick takes a tenth of the new value: at full throttle from rest this gives 0.1, 0.19
    // and 0.271 of ForceAmount. A change of direction first drops it to zero.
    Inputs.WantedRPM = Config.ForceAmount * Inputs.InputAcceleration * 0.1f + Inputs.WantedRPM * 0.9f;
  } else {
    Inputs.WantedRPM = 0.0f;
  }

  if ((Inputs.Speed > 1.0f && Inputs.InputAcceleration < 0.0f) ||
      (Inputs.Speed < -1.0f && Inputs.InputAcceleration > 0.0f)) {
    // The vehicle still rolls against the wanted direction, so it brakes first. Stiffness is
    // divided by Slip, so 0.35 gives nearly three times the usual tyre grip.
    Inputs.InputBrake = 1.0f;
    Config.Slip = 0.35f;
  }

  Inputs.RPMPercent = Mathf::Clamp01(Inputs.WantedRPM / Config.ForceAmount);
  Inputs.SpeedPercent = Mathf::Clamp01(Inputs.Speed / Config.MaxSpeed);

  if (SelfRigidbody) SelfRigidbody->SetDrag(Config.Drag * Config.RigidbodyDrag);
  Config.Drag = Mathf::Lerp(Config.Drag, 1.0f, dt);

  // CalculateAntiRoll reads the first two wheels of both axles without checking the counts, so
  // this test must come first.
  if (Config.FrontWheels.size() >= 2 && Config.RearWheels.size() >= 2) CalculateAntiRoll();
}

void AICarHandler::UpdateRaycasts() {
  const int n = Mathf::CeilToInt(VisionAngle / AngleInc);
  // Sized once, on the first call, with -1 meaning nothing seen. With the default angles that is 4
  // rays, so each distance can be a few ticks old.
  if (RaycastHitDistance.empty() && n >= 1) RaycastHitDistance.assign(static_cast<size_t>(n), -1.0f);
  if (RaycastHitDistance.empty()) return;
  int k = CurRaycastId;
  if (k < 0 || k >= static_cast<int>(RaycastHitDistance.size())) k = 0;

  // With the default angles the rays point at -40, -20, 0 and 20 degrees from straight ahead.
  const float angle = AngleInc * static_cast<float>(k) - VisionAngle * 0.5f;
  const Vector3 direction = (Quaternion::AngleAxis(angle, Vector3::up()) * node().forward()).normalized();
  TrafficLaneManager* manager = Manager();
  RaycastHit hit;
  const bool found = manager && Physics::SphereCast(node().position(), kObstacleRadius, direction, hit,
                                                    kObstacleRange, manager->ObstacleLayer);
  RaycastHitDistance[static_cast<size_t>(k)] = found ? hit.distance : -1.0f;
  CurRaycastId = k + 1 >= n ? 0 : k + 1;
}

void AICarHandler::UpdateFrontWheels(float DeltaTime) {
  const float dt = DeltaTime;
  for (const Ref<WheelCollider>& ref : Config.FrontWheels) {
    WheelCollider* wheel = ref.get();
    if (!wheel) continue;
    wheel->SetMotorTorque(Inputs.WantedRPM * 0.5f);
    // The handbrake leaves the front wheels unbraked, so they keep rolling while UpdateRearWheels
    // brakes the rear.
    wheel->SetBrakeTorque(Inputs.IsHandbrakeActive ? 0.0f : Inputs.InputBrake * Config.ForceAmount);
    const float limit = Mathf::Clamp(
        (Inputs.SpeedPercent - Config.SpeedPercentLimitSteer) / (1.0f - Config.SpeedPercentLimitSteer) - 1.0f,
        Config.MaxSteerLimit, 1.0f);
    wheel->SetSteerAngle(Mathf::MoveTowardsAngle(
        wheel->steerAngle(), Inputs.InputHorizontal * Config.MaxSteer * limit, 50.0f * dt));
    SetStiffness(*wheel, Config.ForwardStiffness / Config.Slip, Config.SidewaysStiffness / Config.Slip);
  }
}

void AICarHandler::UpdateRearWheels() {
  for (const Ref<WheelCollider>& ref : Config.RearWheels) {
    WheelCollider* wheel = ref.get();
    if (!wheel) continue;
    wheel->SetMotorTorque(Inputs.WantedRPM);
    // InputBrake is 0 or 1, so this keeps the value or clears it; after braking, UpdateVehicle has
    // to build it up from zero.
    Inputs.WantedRPM *= 1.0f - Inputs.InputBrake;
    wheel->SetBrakeTorque(Inputs.InputBrake * Config.ForceAmount);
    // Without the handbrake, Slip creeps back to 1 after the 0.35 set while braking, ten times
    // slower above 1 mph than near standstill. It is stepped once per rear wheel, so the wheel
    // count affects the pace.
    if (Inputs.IsHandbrakeActive)
      Config.Slip = Mathf::Lerp(Config.Slip, 3.0f, Mathf::Clamp01(Inputs.InputAcceleration * 0.9f));
    else
      Config.Slip = Mathf::Lerp(Config.Slip, 1.0f, Inputs.Speed > 1.0f ? 0.002f : 0.02f);
    SetStiffness(*wheel, Config.ForwardStiffness / Config.Slip, Config.SidewaysStiffness / Config.Slip);
  }
}

void AICarHandler::CalculateAntiRoll() {
  if (!SelfRigidbody) return;
  float travelLeft = 0.0f;
  float travelRight = 0.0f;
  auto travel = [](WheelCollider& wheel, const WheelHit& hit) {
    // The spring's extension as a share of its travel, 0 when fully compressed: contact 0.45 m
    // below the wheel, radius 0.35 and suspension distance 0.2 give 0.5.
    return (-wheel.node().InverseTransformPoint(hit.point).y - wheel.radius()) / wheel.suspensionDistance();
  };
  const std::pair<WheelCollider*, WheelCollider*> pairs[2] = {
      {Config.FrontWheels[0].get(), Config.FrontWheels[1].get()},
      {Config.RearWheels[0].get(), Config.RearWheels[1].get()}};
  for (const auto& [left, right] : pairs) {
    if (!left || !right) continue;
    WheelHit hitLeft, hitRight;
    const bool groundedLeft = left->GetGroundHit(hitLeft);
    const bool groundedRight = right->GetGroundHit(hitRight);
    if (groundedLeft) travelLeft = travel(*left, hitLeft);
    if (groundedRight) travelRight = travel(*right, hitRight);
    // The side whose spring is further out is pulled down and the other pushed up: 0.6 on the left
    // against 0.4 on the right gives 20. A wheel in the air gets no force.
    const float force = (travelLeft - travelRight) * 100.0f;
    if (groundedLeft) SelfRigidbody->AddForceAtPosition(left->node().up() * -force, left->node().position());
    if (groundedRight)
      SelfRigidbody->AddForceAtPosition(right->node().up() * force, right->node().position());
  }
}

void AICarHandler::SetWheelCollidersActive(bool WantActive) {
  // The cache starts as true to match templates whose wheels are enabled, so a first call with
  // true changes nothing. Enabling wheels elsewhere would put it out of step.
  if (CacheIsWheelColliderActive == WantActive) return;
  CacheIsWheelColliderActive = WantActive;
  for (const Ref<WheelCollider>& wheel : Config.FrontWheels)
    if (wheel) wheel->SetEnabled(WantActive);
  for (const Ref<WheelCollider>& wheel : Config.RearWheels)
    if (wheel) wheel->SetEnabled(WantActive);
}

}  // namespace pc
