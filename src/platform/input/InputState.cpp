/*
 * Turns device events into per-frame answers. Keys, mouse buttons and gamepad buttons each have a
 * byte of flags: held lasts until release, while down and up last until BeginFrame. BeginFrame
 * therefore has to run before a frame's events are written, or it would erase them. Named axes
 * combine keyboard keys, which UpdateAxes smooths over time, with analog sources read directly,
 * and the value furthest from 0 wins.
 */
#include "platform/input/InputState.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"

namespace pc {

namespace {

float Clamp(float v, float lo, float hi) {
  // NaN is caught first because std::clamp would let it through, and it would then spoil later
  // axis comparisons.
  return std::isnan(v) ? 0.0f : std::clamp(v, lo, hi);
}

}  // namespace

void InputState::Press(uint8_t& flags) {
  // A repeated press of a held key sets no new down flag, so key repeat does not look like fresh
  // presses.
  if (!(flags & kHeld)) flags |= kDown;
  flags |= kHeld;
}

void InputState::Lift(uint8_t& flags) {
  // Only something held can produce an up, so a stray release is ignored. The down flag stays,
  // which lets a quick tap show both in one frame.
  if (flags & kHeld) flags |= kUp;
  flags &= static_cast<uint8_t>(~kHeld);
}

void InputState::KeyDown(Key key) {
  int i = static_cast<int>(key);
  // Key value 0 is refused here and in Has, so its slot is never set.
  if (i > 0 && i < kKeyCount) Press(mKeys[static_cast<size_t>(i)]);
}

void InputState::KeyUp(Key key) {
  int i = static_cast<int>(key);
  if (i > 0 && i < kKeyCount) Lift(mKeys[static_cast<size_t>(i)]);
}

void InputState::MouseButtonDown(int button) {
  if (button >= 0 && button < kMouseButtonCount) Press(mMouse[static_cast<size_t>(button)]);
}

void InputState::MouseButtonUp(int button) {
  if (button >= 0 && button < kMouseButtonCount) Lift(mMouse[static_cast<size_t>(button)]);
}

void InputState::SetMousePosition(Vector2 position) {
  mMousePosition = position;
}

void InputState::SetGamepadConnected(bool connected) {
  if (!connected) {
    // HasPad does not check the connection, so held buttons must be lifted here or they would stay
    // held after the pad is gone. Lifting them also reports their up in this frame.
    for (uint8_t& f : mPad) Lift(f);
    mPadAxes.fill(0.0f);
  }
  mGamepadConnected = connected;
}

void InputState::GamepadButtonDown(GamepadButton button) {
  int i = static_cast<int>(button);
  if (i >= 0 && i < kGamepadButtonCount) Press(mPad[static_cast<size_t>(i)]);
}

void InputState::GamepadButtonUp(GamepadButton button) {
  int i = static_cast<int>(button);
  if (i >= 0 && i < kGamepadButtonCount) Lift(mPad[static_cast<size_t>(i)]);
}

void InputState::SetGamepadAxis(GamepadAxis axis, float value) {
  int i = static_cast<int>(axis);
  if (i < 0 || i >= kGamepadAxisCount) return;
  bool trigger = axis == GamepadAxis::LeftTrigger || axis == GamepadAxis::RightTrigger;
  mPadAxes[static_cast<size_t>(i)] = Clamp(value, trigger ? 0.0f : -1.0f, 1.0f);
}

void InputState::SetVirtualAxis(std::string name, float value) {
  mVirtualAxes[std::move(name)] = Clamp(value, -1.0f, 1.0f);
}

void InputState::ClearVirtualAxis(std::string_view name) {
  if (auto it = mVirtualAxes.find(name); it != mVirtualAxes.end()) mVirtualAxes.erase(it);
}

void InputState::TouchDown(int64_t id, Vector2 point) {
  mTouches[id] = point;
}

void InputState::TouchMove(int64_t id, Vector2 point) {
  if (auto it = mTouches.find(id); it != mTouches.end()) it->second = point;
}

void InputState::TouchUp(int64_t id, Vector2 point) {
  // A finger that is not being tracked leaves no ended touch. The lift point replaces the last
  // moved one.
  if (mTouches.erase(id) > 0) mTouchesEnded[id] = point;
}

void InputState::ReleaseAll() {
  // No lift point is known here, so each finger ends at its last position.
  for (const auto& [id, point] : mTouches) mTouchesEnded[id] = point;
  mTouches.clear();
  for (uint8_t& f : mKeys) Lift(f);
  for (uint8_t& f : mMouse) Lift(f);
  for (uint8_t& f : mPad) Lift(f);
  mPadAxes.fill(0.0f);
  // The smoothed keyboard values are left alone; with no keys held, UpdateAxes brings them back to
  // 0 gradually.
  mVirtualAxes.clear();
}

void InputState::BeginFrame() {
  constexpr uint8_t kHeldOnly = kHeld;
  for (uint8_t& f : mKeys) f &= kHeldOnly;
  for (uint8_t& f : mMouse) f &= kHeldOnly;
  for (uint8_t& f : mPad) f &= kHeldOnly;
  mTouchesEnded.clear();
}

bool InputState::Has(Key key, uint8_t flag) const {
  int i = static_cast<int>(key);
  return i > 0 && i < kKeyCount && (mKeys[static_cast<size_t>(i)] & flag);
}

bool InputState::HasMouse(int button, uint8_t flag) const {
  return button >= 0 && button < kMouseButtonCount && (mMouse[static_cast<size_t>(button)] & flag);
}

bool InputState::HasPad(GamepadButton button, uint8_t flag) const {
  int i = static_cast<int>(button);
  return i >= 0 && i < kGamepadButtonCount && (mPad[static_cast<size_t>(i)] & flag);
}

bool InputState::anyKey() const {
  return std::any_of(mKeys.begin(), mKeys.end(), [](uint8_t f) { return f & kHeld; });
}

bool InputState::anyKeyDown() const {
  return std::any_of(mKeys.begin(), mKeys.end(), [](uint8_t f) { return f & kDown; });
}

float InputState::GetGamepadAxis(GamepadAxis axis) const {
  int i = static_cast<int>(axis);
  return mGamepadConnected && i >= 0 && i < kGamepadAxisCount ? mPadAxes[static_cast<size_t>(i)] : 0.0f;
}

InputState::AxisId InputState::FindAxis(std::string_view name) const {
  if (name == "Horizontal") return kHorizontal;
  if (name == "Vertical") return kVertical;
  // A name that exists only as a virtual axis is valid and logs nothing. The insert succeeds just
  // once per name, which keeps a query made every frame from flooding the log.
  if (mVirtualAxes.count(name) == 0 && mReportedAxes.insert(std::string(name)).second)
    Log::Error("Input axis " + std::string(name) + " is not set up");
  return kNoAxis;
}

float InputState::DigitalTarget(AxisId axis) const {
  auto held = [this](Key a, Key b) { return GetKey(a) || GetKey(b); };
  bool plus = axis == kHorizontal ? held(Key::RightArrow, Key::D) : held(Key::UpArrow, Key::W);
  bool minus = axis == kHorizontal ? held(Key::LeftArrow, Key::A) : held(Key::DownArrow, Key::S);
  // Opposite keys cancel to 0, while two keys for the same side still count as 1.
  return (plus ? 1.0f : 0.0f) - (minus ? 1.0f : 0.0f);
}

float InputState::Analog(AxisId axis, std::string_view name) const {
  float value = 0.0f;
  if (auto it = mVirtualAxes.find(name); it != mVirtualAxes.end()) value = it->second;
  if (axis == kNoAxis || !mGamepadConnected) return value;
  float stick = GetGamepadAxis(axis == kHorizontal ? GamepadAxis::LeftX : GamepadAxis::LeftY);
  // Values beyond the dead zone are not rescaled: 0.15 becomes 0, but 0.25 stays 0.25.
  if (std::fabs(stick) < kStickDeadZone) stick = 0.0f;
  bool plus = GetGamepadButton(axis == kHorizontal ? GamepadButton::DpadRight : GamepadButton::DpadUp);
  bool minus = GetGamepadButton(axis == kHorizontal ? GamepadButton::DpadLeft : GamepadButton::DpadDown);
  float dpad = (plus ? 1.0f : 0.0f) - (minus ? 1.0f : 0.0f);
  return Strongest(value, Strongest(stick, dpad));
}

void InputState::UpdateAxes(float dt) {
  for (int a = 0; a < kAxisCount; ++a) {
    float target = DigitalTarget(static_cast<AxisId>(a));
    float& v = mSmoothed[static_cast<size_t>(a)];
    // With v = -0.6, target 1 and dt = 0.1, v jumps to 0 and then gains 3 * 0.1 to reach 0.3. When
    // the keys are released the target is 0, so v fades instead of snapping.
    if (target != 0.0f && v * target < 0.0f) v = 0.0f;  // snap through zero when turning
    float step = kAxisSensitivity * dt;
    // The min and max stop v exactly at the target, so a long frame cannot overshoot it.
    v = v < target ? std::min(v + step, target) : std::max(v - step, target);
  }
}

float InputState::GetAxis(std::string_view name) const {
  AxisId axis = FindAxis(name);
  float keyboard = axis == kNoAxis ? 0.0f : mSmoothed[static_cast<size_t>(axis)];
  // On a tie Strongest returns its first argument, so a keyboard value of 1 beats a stick at -1.
  return Strongest(keyboard, Analog(axis, name));
}

float InputState::GetAxisRaw(std::string_view name) const {
  AxisId axis = FindAxis(name);
  float keyboard = axis == kNoAxis ? 0.0f : DigitalTarget(axis);
  return Strongest(keyboard, Analog(axis, name));
}

}  // namespace pc
