#pragma once

namespace pc {

// The handling a behaviour preset stands for. A car controller copies the
// values of the current preset when it wakes, so a change of preset shows on
// the next car that is created.
struct HandlingSettings {
  // Factors on the wheels' authored friction stiffness. [Limit: > 0]
  float frontSidewaysStiffness = 1.0f;
  float rearSidewaysStiffness = 1.0f;
  float forwardStiffness = 1.0f;
  // Factor on the rear sideways stiffness while the handbrake is held. [Limit: > 0]
  float handbrakeRearGrip = 0.5f;
  // Traction help: share of the body's sideways velocity removed per second on
  // top of what the tyres do, while the wheels touch the ground. [Units: 1/s] [Limit: >= 0]
  float tractionHelp = 0.0f;
  // Speed-sensitive steering: 0 keeps full lock at any speed, 1 narrows the lock
  // to the car's high-speed steer angle at top speed. [Limit: 0..1]
  float steeringAssist = 0.0f;
  // Counter-steer help: share of the body's slip angle added to the steer angle,
  // pointing the front wheels along the direction of travel. [Limit: 0..1]
  float counterSteerAssist = 0.0f;
  // Yaw damping: share of the yaw rate removed per second while grounded. [Units: 1/s] [Limit: >= 0]
  float yawDamping = 0.0f;
  // Traction control: drive torque at most this share of what the tyre grips,
  // and none while a driven wheel runs ahead of the ground by more than
  // `wheelspin` (a slip ratio). Above 1 the driven wheels spin and lose side grip.
  float tractionLimit = 0.9f;
  float wheelspin = 0.15f;
  // Factor on the car's drive torque. [Limit: > 0]
  float powerFactor = 1.0f;
};

// The package's global driving behaviour, chosen by the player's control
// preset. Main thread only.
class VehicleBehavior {
 public:
  enum class Preset { Drift, Simulator, SemiArcade };

  static void SetPreset(Preset preset);
  static Preset preset();
  // The settings of the current preset.
  static const HandlingSettings& current();
  static const HandlingSettings& SettingsFor(Preset preset);
  // Retunes one preset (content may tune the handling of its cars).
  static void SetSettingsFor(Preset preset, const HandlingSettings& settings);
  // The shipped presets and the default preset (semi-arcade) again.
  static void Reset();
  static const char* Name(Preset preset);
};

}  // namespace pc
