/*
 * Turns gamepad buttons and axes into fixed text by using the enum value as a table index, with
 * "?" for values out of range, Count included.
 */
#include "platform/input/Gamepad.h"

namespace pc {

const char* GamepadButtonName(GamepadButton button) {
  // Must follow the order of GamepadButton: DpadUp is 11 and reads kNames[11].
  static const char* const kNames[] = {"South",         "East",   "West",     "North",    "LeftShoulder",
                                       "RightShoulder", "Back",   "Start",    "Guide",    "LeftStick",
                                       "RightStick",    "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};
  int i = static_cast<int>(button);
  return i >= 0 && i < kGamepadButtonCount ? kNames[i] : "?";
}

const char* GamepadAxisName(GamepadAxis axis) {
  static const char* const kNames[] = {"LeftX", "LeftY", "RightX", "RightY", "LeftTrigger", "RightTrigger"};
  int i = static_cast<int>(axis);
  return i >= 0 && i < kGamepadAxisCount ? kNames[i] : "?";
}

}  // namespace pc
