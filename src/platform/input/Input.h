#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "platform/input/Gamepad.h"
#include "platform/input/Key.h"
#include "platform/math/Vector3.h"

namespace pc {

// What the player presses, as game code asks for it: the state of the installed
// InputSystem for the current frame (nothing pressed when none is installed).
// Down and Up hold for the one frame in which the change happened, whatever the time
// scale. Main thread only.
class Input {
 public:
  static bool GetKey(Key key);
  static bool GetKeyDown(Key key);
  static bool GetKeyUp(Key key);
  static bool anyKey();
  static bool anyKeyDown();

  // The device's back key went down this frame (it is reported as Escape).
  static bool BackKeyDown();

  // "Horizontal" and "Vertical" in -1..1 (see InputState::GetAxis).
  static float GetAxis(std::string_view name);
  static float GetAxisRaw(std::string_view name);

  // [Units: window pixels] origin at the lower-left corner, y up.
  static Vector2 mousePosition();
  // The fingers on a touch screen (see InputState::touches).
  static const std::map<int64_t, Vector2>& touches();
  static const std::map<int64_t, Vector2>& touchesEnded();
  // 0 left, 1 right, 2 middle.
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);

  static bool gamepadConnected();
  static bool GetGamepadButton(GamepadButton button);
  static bool GetGamepadButtonDown(GamepadButton button);
  static bool GetGamepadButtonUp(GamepadButton button);
  static float GetGamepadAxis(GamepadAxis axis);
};

}  // namespace pc
