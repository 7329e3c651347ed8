#pragma once

namespace pc {

// Buttons of a standard gamepad, by position: South is the bottom face button.
// clang-format off
enum class GamepadButton {
  South, East, West, North,
  LeftShoulder, RightShoulder, Back, Start, Guide, LeftStick, RightStick,
  DpadUp, DpadDown, DpadLeft, DpadRight,
  Count  // number of buttons, not a button
};
// clang-format on

// Sticks in -1..1 with y positive up; triggers in 0..1.
enum class GamepadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

constexpr int kGamepadButtonCount = static_cast<int>(GamepadButton::Count);
constexpr int kGamepadAxisCount = static_cast<int>(GamepadAxis::Count);

const char* GamepadButtonName(GamepadButton button);
const char* GamepadAxisName(GamepadAxis axis);

}  // namespace pc
