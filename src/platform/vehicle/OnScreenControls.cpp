/*
 * Merges the touch buttons with the keyboard and gamepad into one DriveInput per frame and hands
 * it to the bound car. Touches arrive through SetTouches or SetPressed and live in each button's
 * pressed flag; Update works out the fade, then lets Read combine those flags with the device
 * reading, and Paint draws from the same flags and the fade level mShown. mLastTouch links the two
 * sides: a touch sets it, device input clears it, and showing() reads it. Start binds the car
 * through Rebind, while SetCar and OnDisable give the car a neutral input, since nothing here
 * would correct the last one it was handed.
 */
#include "platform/vehicle/OnScreenControls.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/input/KeyBindings.h"
#include "platform/math/Mathf.h"
#include "platform/vehicle/CarController.h"

namespace pc {

OnScreenControls::OnScreenControls() {
  // Steering bottom-left, pedals and handbrake bottom-right, sized for thumbs on a 16:9 screen.
  mButtons = {
      {"Left", {0.03f, 0.70f, 0.11f, 0.24f}, DriveAction::Left, false},
      {"Right", {0.16f, 0.70f, 0.11f, 0.24f}, DriveAction::Right, false},
      {"Brake", {0.70f, 0.74f, 0.10f, 0.20f}, DriveAction::Brake, false},
      {"Throttle", {0.86f, 0.64f, 0.11f, 0.30f}, DriveAction::Throttle, false},
      {"Handbrake", {0.72f, 0.52f, 0.09f, 0.17f}, DriveAction::Handbrake, false},
  };
}

namespace {
// Stick travel ignored around the centre, so a worn stick does not steer.
constexpr float kStickDeadZone = 0.15f;
}  // namespace

DriveInput OnScreenControls::ReadKeyboardAndGamepad() {
  DriveInput in;
  const KeyBindings& keys = KeyBindings::Current();
  // Opposite keys add up to zero, so accelerator and brake held together coast here, unlike the
  // touch brake in Read.
  if (keys.Held(InputAction::Throttle)) in.throttle += 1.0f;
  if (keys.Held(InputAction::Brake)) in.throttle -= 1.0f;
  if (keys.Held(InputAction::Right)) in.steer += 1.0f;
  if (keys.Held(InputAction::Left)) in.steer -= 1.0f;
  in.handbrake = keys.Held(InputAction::Handbrake);
  if (Input::gamepadConnected()) {
    in.throttle +=
        Input::GetGamepadAxis(GamepadAxis::RightTrigger) - Input::GetGamepadAxis(GamepadAxis::LeftTrigger);
    const float stick = Input::GetGamepadAxis(GamepadAxis::LeftX);
    // Subtracting the dead zone and rescaling lets steering grow from 0 at its edge instead of
    // jumping to 0.15: a stick at 0.575 gives 0.425 / 0.85 = 0.5, and full travel still gives 1.
    if (std::fabs(stick) > kStickDeadZone)
      in.steer += (stick - std::copysign(kStickDeadZone, stick)) / (1.0f - kStickDeadZone);
    in.handbrake = in.handbrake || Input::GetGamepadButton(GamepadButton::South) ||
                   Input::GetGamepadButton(GamepadButton::RightShoulder);
  }
  in.throttle = Mathf::Clamp(in.throttle, -1.0f, 1.0f);
  in.steer = Mathf::Clamp(in.steer, -1.0f, 1.0f);
  return in;
}

// An empty carSource must not be called, as an empty std::function throws. A source that returns
// null unbinds the present car.
void OnScreenControls::Rebind() {
  if (carSource) SetCar(carSource());
}

void OnScreenControls::SetCar(CarController* car) {
  // Binding the same car again must not release its controls, hence the comparison.
  if (CarController* old = mCar.get(); old && old != car) old->SetInput(DriveInput{});
  mCar = Ref<CarController>(car);
}

// Leaves mLastTouch alone, so in kAuto a press made this way shows the buttons just while it is
// held, unless a recent touch keeps them. The next SetTouches overwrites it.
bool OnScreenControls::SetPressed(std::string_view name, bool pressed) {
  bool found = false;
  for (OnScreenButton& b : mButtons) {
    if (b.name != name) continue;
    b.pressed = pressed;
    found = true;
  }
  return found;
}

bool OnScreenControls::showing() const {
  if (visibility == Visibility::kAlways) return true;
  if (visibility == Visibility::kNever) return false;
  for (const OnScreenButton& b : mButtons)
    if (b.pressed) return true;
  // The sign test matters early in a run: at 3 s, a mark of -1 would give 3 - (-1) = 4, which is
  // below 6 and would show untouched buttons.
  return mLastTouch >= 0.0 && Time::unscaledTime() - mLastTouch < kShowSeconds;
}

void OnScreenControls::SetTouches(const std::vector<Vector2>& points) {
  // A touch anywhere on the screen counts, not just one on a button. An empty list leaves the time
  // as it was but still releases every button below.
  if (!points.empty()) mLastTouch = Time::unscaledTime();
  for (OnScreenButton& b : mButtons)
    b.pressed =
        std::any_of(points.begin(), points.end(), [&](const Vector2& p) { return b.rect.Contains(p); });
}

void OnScreenControls::Paint(UIPainter& painter, int width, int height) {
  if (mShown <= 0.0f) return;
  // Scales the colour's own alpha, so half shown turns 110 into 55 and the buttons keep their
  // relative strength.
  const auto faded = [this](Color32 c) {
    c.a = static_cast<uint8_t>(static_cast<float>(c.a) * mShown);
    return c;
  };
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  for (const OnScreenButton& b : mButtons) {
    const Vector2 p0(b.rect.x * fw, b.rect.y * fh);
    const Vector2 p1((b.rect.x + b.rect.width) * fw, (b.rect.y + b.rect.height) * fh);
    const float w = p1.x - p0.x, h = p1.y - p0.y;
    const float rounding = std::min(w, h) * 0.18f;
    painter.FillRect(p0, p1, faded(b.pressed ? Color32{255, 255, 255, 110} : Color32{20, 24, 30, 90}),
                     rounding);
    painter.StrokeRect(p0, p1, faded(Color32{255, 255, 255, static_cast<uint8_t>(b.pressed ? 230 : 150)}),
                       rounding, std::max(2.0f, w * 0.03f));
    const Vector2 c((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f);
    const Color32 mark = faded({255, 255, 255, static_cast<uint8_t>(b.pressed ? 255 : 200)});
    const float s = std::min(w, h) * 0.28f;
    switch (b.action) {
      case DriveAction::Left:
        painter.FillTriangle(Vector2(c.x - s, c.y), Vector2(c.x + s * 0.7f, c.y - s),
                             Vector2(c.x + s * 0.7f, c.y + s), mark);
        break;
      case DriveAction::Right:
        // The left arrow turned by half a circle, which keeps the corners in the same winding
        // order.
        painter.FillTriangle(Vector2(c.x + s, c.y), Vector2(c.x - s * 0.7f, c.y + s),
                             Vector2(c.x - s * 0.7f, c.y - s), mark);
        break;
      default: {
        const char* label = b.action == DriveAction::Throttle ? "GAS"
                            : b.action == DriveAction::Brake  ? "BRAKE"
                                                              : "HAND\nBRAKE";
        painter.TextCentred(c, label, std::min(h * 0.16f, w * 0.2f), h * 0.16f, mark);
      }
    }
  }
}

void OnScreenControls::ReleaseAll() {
  for (OnScreenButton& b : mButtons) b.pressed = false;
}

DriveInput OnScreenControls::Read() const {
  // Neutral input stands in when no device reader is set.
  DriveInput in = mDevice ? mDevice() : DriveInput{};
  float throttle = in.throttle;
  float steer = in.steer;
  bool braking = false;
  for (const OnScreenButton& b : mButtons) {
    if (!b.pressed) continue;
    switch (b.action) {
      case DriveAction::Throttle:
        throttle += 1.0f;
        break;
      case DriveAction::Brake:
        // A flag rather than a subtraction: with the accelerator also held, subtracting 1 would
        // end at 0 instead of -1.
        braking = true;
        break;
      case DriveAction::Left:
        steer -= 1.0f;
        break;
      case DriveAction::Right:
        steer += 1.0f;
        break;
      case DriveAction::Handbrake:
        in.handbrake = true;
        break;
    }
  }
  // The touch brake pedal brakes, then reverses, and wins over a held accelerator.
  in.throttle = braking ? -1.0f : Mathf::Clamp(throttle, -1.0f, 1.0f);
  // Clamped after summing, so a key and a button to the same side give 1, and opposite ones
  // cancel.
  in.steer = Mathf::Clamp(steer, -1.0f, 1.0f);
  in.brake = Mathf::Clamp01(in.brake);
  return in;
}

void OnScreenControls::Start() {
  current = Ref<OnScreenControls>(this);
  Rebind();
}

void OnScreenControls::Update() {
  // The keyboard or a pad driving hides the buttons at once in kAuto; a touch brings them back.
  const DriveInput device = mDevice ? mDevice() : DriveInput{};
  bool touched = false;
  for (const OnScreenButton& b : mButtons) touched = touched || b.pressed;
  // A held button outranks the devices; otherwise the mark drops to "none yet" and showing() turns
  // false at once in kAuto.
  if (!touched && (device.throttle != 0.0f || device.steer != 0.0f || device.handbrake)) mLastTouch = -1.0;
  const float target = showing() ? 1.0f : 0.0f;
  const float step = kFadeRate * Time::unscaledDeltaTime();
  // Moves towards the target without overshooting it: at 60 frames per second a step is about
  // 0.067, a full fade 0.25 s.
  mShown = mShown < target ? std::min(target, mShown + step) : std::max(target, mShown - step);
  if (visibility == Visibility::kAlways) mShown = 1.0f;
  mLast = Read();
  if (CarController* c = mCar.get()) c->SetInput(mLast);
}

// Buttons are released first, so no press outlives the disabling. The car stays bound.
void OnScreenControls::OnDisable() {
  ReleaseAll();
  mLast = DriveInput{};
  if (CarController* c = mCar.get()) c->SetInput(mLast);
}

}  // namespace pc
