#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/input/Gamepad.h"
#include "platform/input/Key.h"
#include "platform/math/Vector3.h"

namespace pc {

// What the player's devices did, as the game reads it during one frame. A backend
// writes it at the start of the frame (Key/Button Down and Up, in the order they
// happened); the game reads it until the next frame begins. A key that went down and
// up within one frame reads as down and up in that frame, and not held.
class InputState {
 public:
  static constexpr int kMouseButtonCount = 3;  // 0 left, 1 right, 2 middle
  // Stick values closer to 0 than this read as 0.
  static constexpr float kStickDeadZone = 0.19f;
  // Keyboard axes move towards their target at this rate and fall back at the same
  // rate, in units per second of real time; turning to the other side starts from 0.
  static constexpr float kAxisSensitivity = 3.0f;

  // --- written by backends ---
  void KeyDown(Key key);
  void KeyUp(Key key);
  void MouseButtonDown(int button);
  void MouseButtonUp(int button);
  // [Units: window pixels] origin at the lower-left corner, y up.
  void SetMousePosition(Vector2 position);
  void SetGamepadConnected(bool connected);
  void GamepadButtonDown(GamepadButton button);
  void GamepadButtonUp(GamepadButton button);
  void SetGamepadAxis(GamepadAxis axis, float value);
  // A value set directly on a named axis (an on-screen stick, a test): it takes part
  // like a gamepad stick until cleared.
  void SetVirtualAxis(std::string name, float value);
  void ClearVirtualAxis(std::string_view name);
  // Fingers on a touch screen, each by its id, at a point in normalised screen
  // coordinates ((0, 0) the top-left corner, (1, 1) the bottom-right one).
  void TouchDown(int64_t id, Vector2 point);
  void TouchMove(int64_t id, Vector2 point);
  void TouchUp(int64_t id, Vector2 point);

  // Lets go of everything (a lost window focus, a disconnected device).
  void ReleaseAll();

  // --- run by the InputSystem ---
  // Forgets last frame's downs and ups; what is held stays held.
  void BeginFrame();
  // Moves the keyboard axes by `dt` seconds of real time towards the held keys.
  void UpdateAxes(float dt);

  // --- read by the game (through Input) ---
  bool GetKey(Key key) const { return Has(key, kHeld); }
  bool GetKeyDown(Key key) const { return Has(key, kDown); }
  bool GetKeyUp(Key key) const { return Has(key, kUp); }
  bool anyKey() const;
  bool anyKeyDown() const;
  bool GetMouseButton(int button) const { return HasMouse(button, kHeld); }
  bool GetMouseButtonDown(int button) const { return HasMouse(button, kDown); }
  bool GetMouseButtonUp(int button) const { return HasMouse(button, kUp); }
  Vector2 mousePosition() const { return mMousePosition; }
  bool gamepadConnected() const { return mGamepadConnected; }
  // The fingers on the screen now, and where they were lifted in this frame.
  const std::map<int64_t, Vector2>& touches() const { return mTouches; }
  const std::map<int64_t, Vector2>& touchesEnded() const { return mTouchesEnded; }
  bool GetGamepadButton(GamepadButton b) const { return HasPad(b, kHeld); }
  bool GetGamepadButtonDown(GamepadButton b) const { return HasPad(b, kDown); }
  bool GetGamepadButtonUp(GamepadButton b) const { return HasPad(b, kUp); }
  // Sticks in -1..1, triggers 0..1; 0 without a gamepad.
  float GetGamepadAxis(GamepadAxis axis) const;

  // "Horizontal" (Right/D +, Left/A −, left stick x, d-pad) and "Vertical"
  // (Up/W +, Down/S −, left stick y, d-pad) in -1..1: the strongest of the keyboard
  // (smoothed), the stick (dead zone applied) and a virtual value. Any other name
  // reads 0 and logs one error per name.
  float GetAxis(std::string_view name) const;
  // As GetAxis, with the keyboard's -1, 0 or 1 unsmoothed.
  float GetAxisRaw(std::string_view name) const;

 private:
  enum Flag : uint8_t { kHeld = 1, kDown = 2, kUp = 4 };
  enum AxisId { kHorizontal, kVertical, kAxisCount, kNoAxis = -1 };

  bool Has(Key key, uint8_t flag) const;
  bool HasMouse(int button, uint8_t flag) const;
  bool HasPad(GamepadButton button, uint8_t flag) const;
  static void Press(uint8_t& flags);
  static void Lift(uint8_t& flags);
  AxisId FindAxis(std::string_view name) const;
  float DigitalTarget(AxisId axis) const;
  float Analog(AxisId axis, std::string_view name) const;
  static float Strongest(float a, float b) { return (a < 0 ? -a : a) >= (b < 0 ? -b : b) ? a : b; }

  std::array<uint8_t, kKeyCount> mKeys{};
  std::array<uint8_t, kMouseButtonCount> mMouse{};
  std::array<uint8_t, kGamepadButtonCount> mPad{};
  std::array<float, kGamepadAxisCount> mPadAxes{};
  std::array<float, kAxisCount> mSmoothed{};
  std::map<std::string, float, std::less<>> mVirtualAxes;
  mutable std::set<std::string, std::less<>> mReportedAxes;
  Vector2 mMousePosition;
  bool mGamepadConnected = false;
  std::map<int64_t, Vector2> mTouches;
  std::map<int64_t, Vector2> mTouchesEnded;
};

}  // namespace pc
