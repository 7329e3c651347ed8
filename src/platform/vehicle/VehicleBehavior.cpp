/*
 * Keeps one process-wide table of handling settings, one entry per preset, and the preset now
 * chosen. Every accessor goes through Global(), and current() is simply SettingsFor the chosen
 * preset, so a retune by SetSettingsFor shows in later reads until Reset restores the table and
 * the choice.
 */
#include "platform/vehicle/VehicleBehavior.h"

#include <array>
#include <cstddef>

namespace pc {

namespace {

// The rear grips less than the front (0.65 against 1.0), so the tail slides first, and a traction
// limit above 1 lets the driven wheels spin.
HandlingSettings DriftSettings() {
  HandlingSettings s;
  s.frontSidewaysStiffness = 1.0f;
  s.rearSidewaysStiffness = 0.65f;
  s.forwardStiffness = 1.0f;
  s.handbrakeRearGrip = 0.35f;
  s.tractionHelp = 0.0f;
  s.steeringAssist = 0.2f;
  s.counterSteerAssist = 0.5f;
  s.yawDamping = 0.3f;
  s.tractionLimit = 1.3f;
  s.wheelspin = 0.8f;
  s.powerFactor = 1.15f;
  return s;
}

HandlingSettings SimulatorSettings() {
  HandlingSettings s;
  s.frontSidewaysStiffness = 1.0f;
  s.rearSidewaysStiffness = 1.0f;
  s.forwardStiffness = 1.0f;
  s.handbrakeRearGrip = 0.5f;
  s.tractionHelp = 0.0f;
  s.steeringAssist = 0.5f;
  s.counterSteerAssist = 0.0f;
  s.yawDamping = 0.0f;
  s.tractionLimit = 0.95f;
  s.wheelspin = 0.2f;
  s.powerFactor = 1.0f;
  return s;
}

HandlingSettings SemiArcadeSettings() {
  HandlingSettings s;
  s.frontSidewaysStiffness = 1.2f;
  s.rearSidewaysStiffness = 1.3f;
  s.forwardStiffness = 1.1f;
  s.handbrakeRearGrip = 0.5f;
  s.tractionHelp = 1.5f;
  s.steeringAssist = 0.6f;
  s.counterSteerAssist = 0.1f;
  s.yawDamping = 0.8f;
  s.tractionLimit = 0.9f;
  s.wheelspin = 0.1f;
  s.powerFactor = 1.1f;
  return s;
}

// The array order must match the order of Preset, because Index uses the enum's value as the
// position; a new preset needs an entry here too.
struct State {
  VehicleBehavior::Preset preset = VehicleBehavior::Preset::SemiArcade;
  std::array<HandlingSettings, 3> settings{DriftSettings(), SimulatorSettings(), SemiArcadeSettings()};
};

// Built on first use, so callers in other static initialisers find it ready.
State& Global() {
  static State state;
  return state;
}

std::size_t Index(VehicleBehavior::Preset preset) {
  return static_cast<std::size_t>(preset);
}

}  // namespace

void VehicleBehavior::SetPreset(Preset preset) {
  Global().preset = preset;
}

VehicleBehavior::Preset VehicleBehavior::preset() {
  return Global().preset;
}

const HandlingSettings& VehicleBehavior::current() {
  return SettingsFor(Global().preset);
}

const HandlingSettings& VehicleBehavior::SettingsFor(Preset preset) {
  return Global().settings[Index(preset)];
}

void VehicleBehavior::SetSettingsFor(Preset preset, const HandlingSettings& settings) {
  Global().settings[Index(preset)] = settings;
}

// Assigns in place: references from current() stay valid but show the restored values.
void VehicleBehavior::Reset() {
  Global() = State{};
}

const char* VehicleBehavior::Name(Preset preset) {
  switch (preset) {
    case Preset::Drift:
      return "Drift";
    case Preset::Simulator:
      return "Simulator";
    case Preset::SemiArcade:
      return "SemiArcade";
  }
  return "";
}

}  // namespace pc
