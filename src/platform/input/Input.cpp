/*
 * Gives game code static access to input by forwarding each question to the state of the current
 * InputSystem. The system is looked up again on every call, so installing or removing one takes
 * effect at once. Without a system, an idle state answers instead, and callers need no null check.
 */
#include "platform/input/Input.h"

#include "platform/input/InputSystem.h"

namespace pc {

namespace {

const InputState& State() {
  // Static because State returns a reference, and touches() and touchesEnded() pass on references
  // into it.
  static const InputState kNothingPressed;
  const InputSystem* system = InputSystem::Current();
  return system ? system->state() : kNothingPressed;
}

}  // namespace

bool Input::GetKey(Key key) {
  return State().GetKey(key);
}
bool Input::GetKeyDown(Key key) {
  return State().GetKeyDown(key);
}
bool Input::GetKeyUp(Key key) {
  return State().GetKeyUp(key);
}
bool Input::anyKey() {
  return State().anyKey();
}
bool Input::anyKeyDown() {
  return State().anyKeyDown();
}
bool Input::BackKeyDown() {
  return State().GetKeyDown(Key::Escape);
}
float Input::GetAxis(std::string_view name) {
  return State().GetAxis(name);
}
float Input::GetAxisRaw(std::string_view name) {
  return State().GetAxisRaw(name);
}
Vector2 Input::mousePosition() {
  return State().mousePosition();
}
// This is a view of the live map, which changes as touches are written; copy it to keep a frame's
// points.
const std::map<int64_t, Vector2>& Input::touches() {
  return State().touches();
}
const std::map<int64_t, Vector2>& Input::touchesEnded() {
  return State().touchesEnded();
}
bool Input::GetMouseButton(int button) {
  return State().GetMouseButton(button);
}
bool Input::GetMouseButtonDown(int button) {
  return State().GetMouseButtonDown(button);
}
bool Input::GetMouseButtonUp(int button) {
  return State().GetMouseButtonUp(button);
}
bool Input::gamepadConnected() {
  return State().gamepadConnected();
}
bool Input::GetGamepadButton(GamepadButton button) {
  return State().GetGamepadButton(button);
}
bool Input::GetGamepadButtonDown(GamepadButton button) {
  return State().GetGamepadButtonDown(button);
}
bool Input::GetGamepadButtonUp(GamepadButton button) {
  return State().GetGamepadButtonUp(button);
}
float Input::GetGamepadAxis(GamepadAxis axis) {
  return State().GetGamepadAxis(axis);
}

}  // namespace pc
