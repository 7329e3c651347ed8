#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/core/Object.h"
#include "platform/ui/UIOverlay.h"
#include "platform/vehicle/DriveInput.h"
#include "platform/vehicle/OnScreenButton.h"

namespace pc {

class CarController;

// The driving controls of the driving screen: touch buttons as data, merged with
// the desktop keyboard and gamepad, handed to the bound car once per frame. As a
// UIOverlay the interface's canvas has them paint themselves beneath the
// interface and tells them where the pointer holds them. Main thread only.
class OnScreenControls : public UIOverlay {
 public:
  // Where the controls find the car to drive when they start and on Rebind();
  // the game sets it to its current player car. Empty: the car set by SetCar stays.
  static inline std::function<CarController*()> carSource;
  // The controls of the driving screen that started last (null when none is alive).
  static inline Ref<OnScreenControls> current;
  // Keyboard and gamepad.
  using DeviceInput = std::function<DriveInput()>;

  OnScreenControls();

  // Fetches the car from `carSource`. The car left behind gets its inputs released.
  void Rebind();
  void SetCar(CarController* car);
  CarController* car() const { return mCar.get(); }

  const std::vector<OnScreenButton>& buttons() const { return mButtons; }
  std::vector<OnScreenButton>& buttons() { return mButtons; }
  // When the buttons are drawn: kAuto while a finger or the mouse uses them (they
  // fade out once the keyboard or a pad drives), kAlways, or kNever. Hidden
  // buttons still answer a touch, which shows them in kAuto.
  enum class Visibility { kAuto, kAlways, kNever };
  Visibility visibility = Visibility::kAuto;
  // [Units: s] how long the buttons stay after the last touch in kAuto.
  static constexpr float kShowSeconds = 6.0f;
  // [Units: 1/s] how fast they fade in and out.
  static constexpr float kFadeRate = 4.0f;
  // How much they show now: 0 hidden, 1 fully drawn.
  float shown() const { return mShown; }
  // Whether the buttons are on their way in (or in).
  bool showing() const;

  // Held or released by the HUD; false for an unknown name.
  bool SetPressed(std::string_view name, bool pressed);
  // Every button under one of these points (normalised screen coordinates) is
  // held, every other one released.
  void SetTouches(const std::vector<Vector2>& points) override;
  // The buttons, pressed ones lit: steering arrows, pedal and handbrake labels.
  void Paint(UIPainter& painter, int width, int height) override;
  void ReleaseAll();

  // Replaces the keyboard and gamepad reading (ReadKeyboardAndGamepad); an
  // empty one leaves the touch buttons alone.
  void SetDeviceInput(DeviceInput device) { mDevice = std::move(device); }
  // The keys of KeyBindings::Current() (by default W / up arrow drive, S / down
  // arrow brake and reverse, A D / left right arrows steer, Space is the
  // handbrake); on a gamepad the right trigger drives, the left
  // one brakes and reverses, the left stick steers and the south button (or the
  // right shoulder) is the handbrake.
  static DriveInput ReadKeyboardAndGamepad();

  // What the controls handed to the car in the last frame.
  const DriveInput& lastInput() const { return mLast; }
  // The merged input of the buttons and the devices now.
  DriveInput Read() const;

  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  std::vector<OnScreenButton> mButtons;
  Ref<CarController> mCar;
  DeviceInput mDevice = &OnScreenControls::ReadKeyboardAndGamepad;
  DriveInput mLast;
  float mShown = 0.0f;
  // [Units: s] real time of the last touch; negative: none yet.
  double mLastTouch = -1.0;
};

}  // namespace pc
