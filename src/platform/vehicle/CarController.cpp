#include "platform/vehicle/CarController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/Log.h"
#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/math/Mathf.h"
#include "platform/math/Quaternion.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/vehicle/CarControllerHooks.h"
#include "platform/vehicle/DeformableBody.h"

namespace pc {

namespace {
constexpr float kMsToKmh = 3.6f;
// Below this speed along the car a pressed brake pedal turns into reverse, and
// a pressed accelerator no longer brakes a car rolling back. [Units: m/s]
constexpr float kReverseSwitchSpeed = 1.0f;
// The speed limiter fades the drive out over the last share of the top speed.
constexpr float kLimiterBand = 0.04f;
// Assists act only above this speed, where a slip angle means something. [Units: m/s]
constexpr float kAssistMinSpeed = 3.0f;
// Share of the tyre's grip the anti-lock brakes use.
constexpr float kAntiLockShare = 0.95f;
// Below this ground speed the power limit no longer applies. [Units: m/s]
constexpr float kPowerMinSpeed = 3.0f;
// Heading change of the car reset. [Units: deg]
constexpr float kResetTurn = 10.0f;
}  // namespace

void CarController::SetWheels(WheelCollider* frontLeft, WheelCollider* frontRight, WheelCollider* rearLeft,
                              WheelCollider* rearRight) {
  // Wheels already found keep the authored stiffness read then, not the one the preset has since set.
  std::vector<Wheel> known = std::move(mWheels);
  mWheels.clear();
  const struct {
    WheelCollider* w;
    bool front, left;
  } given[] = {
      {frontLeft, true, true}, {frontRight, true, false}, {rearLeft, false, true}, {rearRight, false, false}};
  for (const auto& g : given) {
    if (!g.w) continue;
    Wheel wheel;
    wheel.collider = Ref<WheelCollider>(g.w);
    wheel.front = g.front;
    wheel.left = g.left;
    wheel.forwardStiffness = g.w->forwardFriction().stiffness;
    wheel.sidewaysStiffness = g.w->sidewaysFriction().stiffness;
    for (const Wheel& k : known) {
      if (k.collider.get() != g.w) continue;
      wheel.forwardStiffness = k.forwardStiffness;
      wheel.sidewaysStiffness = k.sidewaysStiffness;
    }
    mWheels.push_back(wheel);
  }
  mWheelsGiven = true;
  ApplyFriction();
}

WheelCollider* CarController::frontLeftWheel() const {
  for (const Wheel& w : mWheels)
    if (w.front && w.left) return w.collider.get();
  return nullptr;
}

void CarController::StartEngine() {
  mEngineRunning = true;
}

void CarController::KillEngine() {
  mEngineRunning = false;
  mMotorTorque = 0.0f;
  mEngineRpm = 0.0f;
  mGear = 0;
  for (const Wheel& w : mWheels)
    if (w.collider) w.collider->SetMotorTorque(0.0f);
}

void CarController::SetInput(const DriveInput& input) {
  SetThrottle(input.throttle);
  SetBrake(input.brake);
  SetSteering(input.steer);
  SetHandbrake(input.handbrake);
}

void CarController::SetThrottle(float throttle) {
  mInput.throttle = Mathf::Clamp(throttle, -1.0f, 1.0f);
}
void CarController::SetBrake(float brake) {
  mInput.brake = Mathf::Clamp01(brake);
}
void CarController::SetSteering(float steer) {
  mInput.steer = Mathf::Clamp(steer, -1.0f, 1.0f);
}
void CarController::SetHandbrake(bool handbrake) {
  mInput.handbrake = handbrake;
}

float CarController::speed() const {
  return mBody ? mBody->velocity().magnitude() * kMsToKmh : 0.0f;
}

float CarController::forwardSpeed() const {
  return mBody ? Vector3::Dot(mBody->velocity(), node().forward()) : 0.0f;
}

void CarController::reset_car() {
  if (CarControllerHooks::onReset) {
    CarControllerHooks::onReset(*this);
    return;
  }
  ResetUpright();
}

void CarController::ResetUpright() {
  SceneNode& n = node();
  const float heading = n.eulerAngles().y;
  const Vector3 p = n.position();
  n.SetPositionAndRotation({p.x, p.y + 1.0f, p.z}, Quaternion::Euler(0.0f, heading + kResetTurn, 0.0f));
  RequestRepair();
}

std::string CarController::FormatSpeed(float kmh) {
  // Halves away from zero, as the read-out's number format rounds.
  const long whole = std::lround(kmh);
  char text[32];
  std::snprintf(text, sizeof text, "%02ld", whole);
  return text;
}

void CarController::Awake() {
  mPreset = VehicleBehavior::preset();
  mHandling = VehicleBehavior::current();
  mEngineRunning = mSettings.engineRunningOnStart;
  Setup();
}

void CarController::Start() {
  Setup();
  if (CarControllerHooks::onStart) CarControllerHooks::onStart(*this);
}

void CarController::Setup() {
  if (!mBody) mBody = Ref<Rigidbody>(GetComponent<Rigidbody>());
  if (mBody) mBody->SetCenterOfMass(mSettings.centerOfMass);
  if (!mDeformable) mDeformable = Ref<DeformableBody>(GetComponentInChildren<DeformableBody>(true));
  if (!mWheelsGiven && mWheels.empty()) FindWheels();
}

void CarController::FindWheels() {
  mWheels.clear();
  for (WheelCollider* w : owner().GetComponentsInChildren<WheelCollider>(true)) {
    const Vector3 local = node().InverseTransformPoint(w->node().TransformPoint(w->center()));
    Wheel wheel;
    wheel.collider = Ref<WheelCollider>(w);
    wheel.front = local.z > 0.0f;
    wheel.left = local.x < 0.0f;
    wheel.forwardStiffness = w->forwardFriction().stiffness;
    wheel.sidewaysStiffness = w->sidewaysFriction().stiffness;
    mWheels.push_back(wheel);
  }
  if (mWheels.empty() && !mMissingWheelsLogged) {
    mMissingWheelsLogged = true;
    Log::Warning("CarController: no wheel colliders under " + owner().name());
  }
  ApplyFriction();
}

void CarController::ApplyFriction() {
  for (const Wheel& w : mWheels) {
    if (!w.collider) continue;
    WheelFrictionCurve forward = w.collider->forwardFriction();
    forward.stiffness = w.forwardStiffness * mHandling.forwardStiffness;
    w.collider->SetForwardFriction(forward);
    WheelFrictionCurve sideways = w.collider->sidewaysFriction();
    float factor = w.front ? mHandling.frontSidewaysStiffness : mHandling.rearSidewaysStiffness;
    if (!w.front && mInput.handbrake) factor *= mHandling.handbrakeRearGrip;
    sideways.stiffness = w.sidewaysStiffness * factor;
    w.collider->SetSidewaysFriction(sideways);
  }
}

void CarController::UpdateGear(float forwardKmh) {
  if (!mEngineRunning) {
    mGear = 0;
    mEngineRpm = 0.0f;
    return;
  }
  const int gears = std::max(mSettings.gears, 1);
  const float top = std::max(mSettings.topSpeed, 1.0f);
  if (forwardKmh < -1.0f) {
    mGear = -1;
    mEngineRpm = Mathf::Lerp(mSettings.idleRpm, mSettings.maxRpm,
                             -forwardKmh / std::max(mSettings.reverseTopSpeed, 1.0f));
    return;
  }
  // Equal speed bands per gear; the engine runs from idle to the top of its band in each.
  const float band = Mathf::Clamp01(std::max(forwardKmh, 0.0f) / top) * static_cast<float>(gears);
  const int index = std::min(static_cast<int>(band), gears - 1);
  mGear = index + 1;
  mEngineRpm = Mathf::Lerp(mSettings.idleRpm, mSettings.maxRpm, band - static_cast<float>(index));
}

float CarController::DriveTorque(float drive, float forwardKmh) const {
  if (!mEngineRunning || drive == 0.0f) return 0.0f;
  if (drive < 0.0f) {
    const float limit = std::max(mSettings.reverseTopSpeed, 1.0f);
    const float limiter = Mathf::Clamp01((limit + forwardKmh) / (limit * kLimiterBand * 4.0f));
    return drive * mSettings.maxMotorTorque * limiter * mHandling.powerFactor;
  }
  const int gears = std::max(mSettings.gears, 1);
  const float top = std::max(mSettings.topSpeed, 1.0f);
  const float share =
      gears > 1 ? static_cast<float>(std::max(mGear, 1) - 1) / static_cast<float>(gears - 1) : 0.0f;
  const float gearFactor = Mathf::Lerp(1.0f, mSettings.topGearTorque, share);
  const float limiter = Mathf::Clamp01((top - forwardKmh) / (top * kLimiterBand));
  return drive * mSettings.maxMotorTorque * gearFactor * limiter * mHandling.powerFactor;
}

void CarController::FixedUpdate() {
  if (!mBody) Setup();
  Rigidbody* body = mBody.get();
  if (!body || mWheels.empty()) return;
  const float dt = Time::fixedDeltaTime();
  const float along = forwardSpeed();
  const float forwardKmh = along * kMsToKmh;

  // Pedals: the brake side of the throttle reverses once the car has stopped.
  float drive = 0.0f;
  float brake = mInput.brake;
  if (mInput.throttle > 0.0f) {
    if (along < -kReverseSwitchSpeed)
      brake = std::max(brake, mInput.throttle);
    else
      drive = mInput.throttle;
  } else if (mInput.throttle < 0.0f) {
    if (along > kReverseSwitchSpeed)
      brake = std::max(brake, -mInput.throttle);
    else
      drive = mInput.throttle;
  }
  UpdateGear(forwardKmh);
  float torque = DriveTorque(drive, forwardKmh);
  if (mSettings.maxPower > 0.0f && torque > 0.0f) torque = std::min(torque, PowerLimit(drive, along));

  // Steering: a narrower lock at speed, eased in at the steering rate.
  const float speedShare = Mathf::Clamp01(std::fabs(forwardKmh) / std::max(mSettings.topSpeed, 1.0f));
  const float lock = Mathf::Lerp(mSettings.maxSteerAngle, mSettings.highSpeedSteerAngle,
                                 speedShare * mHandling.steeringAssist);
  float wanted = mInput.steer * lock;
  const Vector3 velocity = body->velocity();
  const Vector3 flat{velocity.x, 0.0f, velocity.z};
  if (mHandling.counterSteerAssist > 0.0f && along > kAssistMinSpeed) {
    const Vector3 forward = node().forward();
    const float slip = Vector3::SignedAngle(Vector3{forward.x, 0.0f, forward.z}, flat, Vector3::up());
    wanted = Mathf::Clamp(wanted + slip * mHandling.counterSteerAssist, -mSettings.maxSteerAngle,
                          mSettings.maxSteerAngle);
  }
  mSteerAngle = Mathf::MoveTowards(mSteerAngle, wanted, mSettings.steerSpeed * dt);

  int driven = 0;
  for (const Wheel& w : mWheels) {
    const bool isDriven =
        mSettings.driveWheels == DriveWheels::All || (mSettings.driveWheels == DriveWheels::Front) == w.front;
    if (isDriven && !(mInput.handbrake && !w.front)) ++driven;
  }
  const float perWheel = driven > 0 ? torque / static_cast<float>(driven) : 0.0f;
  const bool coasting = torque == 0.0f && brake == 0.0f;

  ApplyFriction();
  float given = 0.0f;
  for (const Wheel& w : mWheels) {
    WheelCollider* wheel = w.collider.get();
    if (!wheel) continue;
    const bool isDriven =
        mSettings.driveWheels == DriveWheels::All || (mSettings.driveWheels == DriveWheels::Front) == w.front;
    const bool handbraked = mInput.handbrake && !w.front;
    WheelHit hit;
    const bool grounded = wheel->GetGroundHit(hit);
    // What the tyre can pass to the road now, as a torque at the wheel. [Units: N·m]
    const WheelFrictionCurve& curve = wheel->forwardFriction();
    const float grip = grounded ? hit.force * std::max(curve.extremumValue, curve.asymptoteValue) *
                                      std::max(curve.stiffness, 0.0f) * wheel->radius()
                                : 0.0f;
    float motor = isDriven && !handbraked ? perWheel : 0.0f;
    if (motor != 0.0f) motor = TractionControl(*wheel, motor, grounded, grip, along);
    wheel->SetMotorTorque(motor);
    given += motor;

    float brakeTorque = brake * mSettings.maxBrakeTorque;
    // Anti-lock: the foot brake never asks more than the tyre holds, so the car stops straight.
    if (mSettings.antiLock && grounded) brakeTorque = std::min(brakeTorque, grip * kAntiLockShare);
    // Rolling freely only the tyres' rolling resistance holds the wheel back.
    if (coasting) brakeTorque = grounded ? mSettings.rollingResistance * hit.force * wheel->radius() : 0.0f;
    if (handbraked) brakeTorque = std::max(brakeTorque, mSettings.handbrakeTorque);
    wheel->SetBrakeTorque(brakeTorque);
    wheel->SetSteerAngle(w.front ? mSteerAngle : 0.0f);
  }
  mMotorTorque = given;

  if (mSettings.airDrag > 0.0f)
    body->AddForce(velocity * (-mSettings.airDrag * velocity.magnitude()), ForceMode::Force);
  ApplyAntiRoll(*body);
  ApplyAssists(*body);
  if (mSettings.downforce > 0.0f) {
    bool grounded = false;
    for (const Wheel& w : mWheels) grounded = grounded || (w.collider && w.collider->isGrounded());
    if (grounded)
      body->AddForce(-node().up() * (mSettings.downforce * velocity.sqrMagnitude()), ForceMode::Force);
  }
}

float CarController::PowerLimit(float drive, float groundSpeed) const {
  float radius = 0.0f;
  int driven = 0;
  for (const Wheel& w : mWheels) {
    const bool isDriven =
        mSettings.driveWheels == DriveWheels::All || (mSettings.driveWheels == DriveWheels::Front) == w.front;
    if (!isDriven || !w.collider) continue;
    radius += w.collider->radius();
    ++driven;
  }
  if (driven == 0) return 0.0f;
  radius /= static_cast<float>(driven);
  // Power is force times speed; below a walking pace the gear's torque decides.
  const float speed = std::max(std::fabs(groundSpeed), kPowerMinSpeed);
  return drive * mSettings.maxPower * 1000.0f * mHandling.powerFactor * radius / speed;
}

float CarController::TractionControl(const WheelCollider& wheel, float motor, bool grounded, float grip,
                                     float groundSpeed) const {
  // A wheel already running ahead of the ground by more than the preset allows gets no drive until it
  // has caught up (also in the air, so a wheel does not spin up during a jump).
  const float wheelSpeed = wheel.rpm() * (2.0f * Mathf::PI / 60.0f) * wheel.radius();
  const float ahead = (motor > 0.0f ? 1.0f : -1.0f) * (wheelSpeed - groundSpeed);
  if (ahead > mHandling.wheelspin * std::max(std::fabs(groundSpeed), 1.0f)) return 0.0f;
  if (!grounded) return motor;
  const float limit = grip * mHandling.tractionLimit;
  return Mathf::Clamp(motor, -limit, limit);
}

void CarController::ApplyAntiRoll(Rigidbody& body) {
  if (mSettings.antiRoll <= 0.0f) return;
  const Vector3 up = node().up();
  // Suspension extension of a wheel: 0 fully compressed, 1 hanging free.
  auto extension = [&](WheelCollider& w, Vector3& at) {
    Vector3 position;
    Quaternion rotation;
    w.GetWorldPose(position, rotation);
    at = position;
    if (!w.isGrounded() || w.suspensionDistance() <= 0.0f) return 1.0f;
    const Vector3 top = w.node().TransformPoint(w.center());
    return Mathf::Clamp01(Vector3::Dot(top - position, up) / w.suspensionDistance());
  };
  for (bool front : {true, false}) {
    WheelCollider* left = nullptr;
    WheelCollider* right = nullptr;
    for (const Wheel& w : mWheels) {
      if (w.front != front || !w.collider) continue;
      if (w.left && !left) left = w.collider.get();
      if (!w.left && !right) right = w.collider.get();
    }
    if (!left || !right) continue;
    Vector3 leftAt, rightAt;
    const float leftTravel = extension(*left, leftAt);
    const float rightTravel = extension(*right, rightAt);
    const float force = (leftTravel - rightTravel) * mSettings.antiRoll;
    if (left->isGrounded()) body.AddForceAtPosition(up * -force, leftAt, ForceMode::Force);
    if (right->isGrounded()) body.AddForceAtPosition(up * force, rightAt, ForceMode::Force);
  }
}

void CarController::ApplyAssists(Rigidbody& body) {
  bool grounded = false;
  for (const Wheel& w : mWheels) grounded = grounded || (w.collider && w.collider->isGrounded());
  const Vector3 velocity = body.velocity();
  if (!grounded || velocity.magnitude() < kAssistMinSpeed) return;
  // As accelerations, so the help is the same for a light and a heavy car.
  if (mHandling.tractionHelp > 0.0f) {
    const Vector3 right = node().right();
    body.AddForce(right * (-Vector3::Dot(velocity, right) * mHandling.tractionHelp), ForceMode::Acceleration);
  }
  if (mHandling.yawDamping > 0.0f) {
    const Vector3 up = node().up();
    body.AddTorque(up * (-Vector3::Dot(body.angularVelocity(), up) * mHandling.yawDamping),
                   ForceMode::Acceleration);
  }
}

void CarController::Update() {
  // Damage step: a requested repair restores the body at once.
  if (mRepairRequested) {
    mRepairRequested = false;
    if (mDeformable) mDeformable->Restore();
  }
  if (speedtext) speedtext(FormatSpeed(speed()));
  if (CarControllerHooks::onAfterUpdate) CarControllerHooks::onAfterUpdate(*this);
}

void CarController::OnCollisionEnter(const Collision& collision) {
  DeformableBody* deformable = mDeformable.get();
  if (!deformable) return;
  const Vector3 centre = mBody ? mBody->worldCenterOfMass() : node().position();
  for (const ContactPoint& contact : collision.contacts) {
    // Push into the body, whichever way the contact normal was reported.
    Vector3 inward = contact.normal;
    if (Vector3::Dot(inward, centre - contact.point) < 0.0f) inward = -inward;
    // Only the closing speed dents: a scrape along a wall leaves little mark.
    const float impact = std::fabs(Vector3::Dot(collision.relativeVelocity, inward));
    deformable->Dent(contact.point, inward, impact);
  }
}

void CarController::OnTriggerEnter(Collider& other) {
  if (CarControllerHooks::onTriggerEnter) CarControllerHooks::onTriggerEnter(*this, other);
}

}  // namespace pc
