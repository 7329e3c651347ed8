#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/math/Vector3.h"
#include "platform/vehicle/DriveInput.h"
#include "platform/vehicle/VehicleBehavior.h"

namespace pc {

class Collider;
class Collision;
class DeformableBody;
class Rigidbody;
class WheelCollider;

enum class DriveWheels { Rear, Front, All };

// A car's authored tuning. Speeds in km/h, torques in N·m, angles in degrees.
struct CarSettings {
  // The engine stops pushing at these speeds. [Units: km/h] [Limit: > 0]
  float topSpeed = 160.0f;
  float reverseTopSpeed = 35.0f;
  // Drive torque shared by the driven wheels in first gear; each higher gear
  // has less, down to `topGearTorque` of it. [Units: N·m] [Limit: >= 0]
  float maxMotorTorque = 2600.0f;
  float topGearTorque = 0.55f;
  int gears = 5;
  // Engine speed shown at the bottom and top of each gear. [Units: rpm]
  float idleRpm = 900.0f;
  float maxRpm = 6500.0f;
  // Per wheel. [Units: N·m] [Limit: >= 0]
  float maxBrakeTorque = 1500.0f;
  // On each rear wheel while the handbrake is held. [Units: N·m]
  float handbrakeTorque = 4000.0f;
  // The engine's most power at the wheels: above the speed where the gear's
  // torque would pass it, the drive falls off as power / speed, so a car pulls
  // hard away and ever less toward its top speed. 0: no limit. [Units: kW] [Limit: >= 0]
  float maxPower = 0.0f;
  // Rolling resistance of the tyres: the share of each wheel's load that holds
  // it back while no pedal is pressed; with the air drag below it is all that
  // slows a car rolling freely. [Limit: >= 0] (0.01-0.015 for road tyres)
  float rollingResistance = 0.013f;
  // The foot brake never locks a wheel.
  bool antiLock = true;
  // Air resistance: force per (m/s)^2 against the direction of travel, half the
  // air density times the drag coefficient times the frontal area. [Units: N s²/m²]
  float airDrag = 0.4f;
  DriveWheels driveWheels = DriveWheels::Rear;
  // Steering lock at a standstill, and the lock that speed-sensitive steering
  // narrows it to at top speed. [Units: deg]
  float maxSteerAngle = 34.0f;
  float highSpeedSteerAngle = 10.0f;
  // How fast the front wheels turn toward the wanted angle. [Units: deg/s]
  float steerSpeed = 180.0f;
  // Anti-roll bar per axle: force per unit of travel difference between the
  // left and right wheel. [Units: N] [Limit: >= 0]
  float antiRoll = 7000.0f;
  // Centre of mass in the car's own space, set low so it does not tip. [Units: m]
  Vector3 centerOfMass{0.0f, -0.35f, 0.0f};
  // Extra grip at speed: force per (m/s)^2, pushing the car down. [Units: N s²/m²]
  float downforce = 1.0f;
  bool engineRunningOnStart = true;
};

// The player's car: drives its wheel colliders from the driver's inputs (throttle,
// brake, steering, handbrake), runs or kills its engine, dents its body on
// impacts and repairs it on request. Sits on the car's root object next to its
// Rigidbody; the wheels are children. It copies the current behaviour preset
// (VehicleBehavior) when it wakes. The game extends it through
// CarControllerHooks. Main thread only.
class CarController : public Component {
 public:
  struct Wheel {
    Ref<WheelCollider> collider;
    bool front = false;
    bool left = false;
    // Authored stiffness, before the preset's factors. [Limit: > 0]
    float forwardStiffness = 1.0f;
    float sidewaysStiffness = 1.0f;
  };

  // Speed read-out sink: the controller writes its speed formatted "00" (km/h)
  // here at the end of every per-frame step. Empty: no read-out.
  std::function<void(const std::string&)> speedtext;

  CarSettings& settings() { return mSettings; }
  const CarSettings& settings() const { return mSettings; }

  // Uses these wheels instead of the ones found among the car's children.
  void SetWheels(WheelCollider* frontLeft, WheelCollider* frontRight, WheelCollider* rearLeft,
                 WheelCollider* rearRight);
  const std::vector<Wheel>& wheels() const { return mWheels; }
  WheelCollider* frontLeftWheel() const;
  Rigidbody* body() const { return mBody.get(); }
  DeformableBody* deformableBody() const { return mDeformable.get(); }

  // Engine. With the engine off no drive torque reaches the wheels; brakes and
  // steering still work.
  void StartEngine();
  void KillEngine();
  bool engineRunning() const { return mEngineRunning; }
  // [Units: rpm] 0 with the engine off.
  float engineRpm() const { return mEngineRpm; }
  // 1-based gear, -1 while reversing, 0 with the engine off.
  int gear() const { return mGear; }

  // Driver inputs, held until changed.
  void SetInput(const DriveInput& input);
  void SetThrottle(float throttle);
  void SetBrake(float brake);
  void SetSteering(float steer);
  void SetHandbrake(bool handbrake);
  const DriveInput& input() const { return mInput; }
  // -1 full left .. 1 full right.
  float steerInput() const { return mInput.steer; }

  // [Units: km/h] magnitude of the body's velocity × 3.6.
  float speed() const;
  // [Units: m/s] along the car's forward axis; negative when rolling back.
  float forwardSpeed() const;
  // Current front-wheel angle. [Units: deg]
  float steerAngle() const { return mSteerAngle; }
  // Drive torque given to the wheels in the last physics step, all driven
  // wheels together, after traction control. [Units: N·m]
  float motorTorque() const { return mMotorTorque; }

  // The preset this car copied when it woke, and its handling.
  VehicleBehavior::Preset appliedPreset() const { return mPreset; }
  const HandlingSettings& handling() const { return mHandling; }

  // Asks for the undeformed body back; the next damage step restores it.
  void RequestRepair() { mRepairRequested = true; }
  bool repairRequested() const { return mRepairRequested; }

  // The car reset: CarControllerHooks::onReset when the game set it, else ResetUpright().
  void reset_car();
  // Upright (pitch 0, roll 0), heading turned 10° further, 1 m higher at the same
  // x and z, and a repair requested.
  void ResetUpright();

  // "00": the nearest whole number with at least two digits (7 -> "07").
  static std::string FormatSpeed(float kmh);

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnCollisionEnter(const Collision& collision) override;
  void OnTriggerEnter(Collider& other) override;

 private:
  // Finds the body, the wheels and the deformable body, sets the centre of
  // mass; wheels found once keep their authored stiffness.
  void Setup();
  void FindWheels();
  void ApplyFriction();
  void UpdateGear(float forwardKmh);
  float DriveTorque(float drive, float forwardKmh) const;
  // The drive torque of all driven wheels together that the engine's power
  // allows at this ground speed. [Units: N·m, m/s]
  float PowerLimit(float drive, float groundSpeed) const;
  // The drive torque a wheel may take: none while it spins ahead of the ground,
  // at most the preset's share of the tyre's grip. [Units: N·m, m/s]
  float TractionControl(const WheelCollider& wheel, float motor, bool grounded, float grip,
                        float groundSpeed) const;
  void ApplyAntiRoll(Rigidbody& body);
  void ApplyAssists(Rigidbody& body);

  CarSettings mSettings;
  HandlingSettings mHandling;
  VehicleBehavior::Preset mPreset = VehicleBehavior::Preset::SemiArcade;
  Ref<Rigidbody> mBody;
  Ref<DeformableBody> mDeformable;
  std::vector<Wheel> mWheels;
  bool mWheelsGiven = false;
  bool mMissingWheelsLogged = false;
  DriveInput mInput;
  bool mEngineRunning = true;
  bool mRepairRequested = false;
  float mSteerAngle = 0.0f;
  float mMotorTorque = 0.0f;
  float mEngineRpm = 0.0f;
  int mGear = 0;
};

}  // namespace pc
