#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/input/Gamepad.h"
#include "platform/input/InputBackend.h"
#include "platform/input/Key.h"
#include "platform/math/Vector3.h"

namespace pc {

// Input from a script: tests and scenarios say what the player does, and it happens
// at the next frame's poll, in the order it was asked for.
//
//   auto& input = ScriptedInput::Install();
//   input.Press(Key::Escape);   // next frame: down (and held); the frame after: up
//   rt.Frames(1);               // Input::BackKeyDown() is true during this frame only
class ScriptedInput : public InputBackend {
 public:
  // Makes a new ScriptedInput the backend of the current InputSystem, installing an
  // InputSystem in the current runtime when there is none. Call between frames.
  static ScriptedInput& Install();

  // Down at the next frame, up at the one after: GetKeyDown for exactly one frame.
  void Press(Key key);
  // Down at the next frame and held until Release.
  void Hold(Key key);
  // Held for `frames` frames from the next one, up in the frame after them.
  void HoldFrames(Key key, int frames);
  // Held from the next frame until `seconds` of real time later.
  void HoldSeconds(Key key, float seconds);
  void Release(Key key);

  void PressButton(GamepadButton button);
  void HoldButton(GamepadButton button);
  void ReleaseButton(GamepadButton button);
  void SetGamepadConnected(bool connected);
  void SetGamepadAxis(GamepadAxis axis, float value);

  void PressMouse(int button);
  void HoldMouse(int button);
  void ReleaseMouse(int button);
  void SetMousePosition(Vector2 position);

  // A finger on the touch screen (normalised, from the top-left corner): down
  // or moved to `point` at the next frame, lifted by LiftFinger.
  void Touch(int64_t id, Vector2 point);
  void LiftFinger(int64_t id);
  // "Horizontal" / "Vertical" (or any name) read this value until ClearAxis.
  void SetAxis(std::string name, float value);
  void ClearAxis(std::string name);

  // Frame start: releases what is due, then applies what was asked since the last poll.
  void Poll(InputState& state) override;

 private:
  enum class Device { Key, Mouse, Pad };
  using Control = std::pair<Device, int>;
  struct HoldSpec {
    int framesLeft = -1;      // >= 0: up when it reaches 0
    double releaseAt = -1.0;  // >= 0: up at this real time
  };
  struct Command {
    enum class Kind { Hold, Release, Connect, PadAxis, Mouse, SetAxis, ClearAxis, Touch, Lift } kind;
    Control control{};
    HoldSpec hold{};
    float holdSeconds = -1.0f;
    float value = 0.0f;
    Vector2 position;
    std::string name;
  };

  void Queue(Command c) { mCommands.push_back(std::move(c)); }
  void QueueHold(Control control, int frames, float seconds);
  void QueueRelease(Control control);
  static void Down(InputState& state, Control control);
  static void Up(InputState& state, Control control);

  std::vector<Command> mCommands;
  std::map<Control, HoldSpec> mHeld;
  std::map<int64_t, Vector2> mFingers;
};

}  // namespace pc
