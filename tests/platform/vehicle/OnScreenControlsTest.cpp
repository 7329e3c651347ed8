/*
 * Drives OnScreenControls with buttons, touches, a device callback, keyboard and gamepad, and
 * reads what reaches the car as its DriveInput. The controls get their car from the static
 * carSource, which here returns the fixture's current pointer. Input set by a test shows on the
 * car after a frame has run, so tests set it, call rt.Frames and then check. The last test covers
 * how the buttons come into view and fade.
 */
#include <gtest/gtest.h>

#include <set>

#include "HeadlessRuntime.h"
#include "platform/input/ScriptedInput.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/OnScreenControls.h"

namespace pc {
namespace {

class OnScreenControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda reads current at the moment it is called, so a test changes cars by assigning
    // that pointer. Until the load has finished and current is set, it returns null.
    OnScreenControls::carSource = [this] { return current; };
    rt.Load("S", [this](Scene& s) {
      first = &s.CreateObject("CarA").AddComponent<CarController>();
      second = &s.CreateObject("CarB").AddComponent<CarController>();
      controls = &s.CreateObject("Controls").AddComponent<OnScreenControls>();
    });
    current = first;
  }
  // carSource is static and its lambda holds this fixture, so leaving it set would let a later
  // test call into a destroyed object.
  void TearDown() override { OnScreenControls::carSource = nullptr; }

  test::HeadlessRuntime rt;
  CarController* first = nullptr;
  CarController* second = nullptr;
  CarController* current = nullptr;
  OnScreenControls* controls = nullptr;
};

TEST_F(OnScreenControlsTest, ButtonsAreDataForTheHudWithOneButtonPerAction) {
  std::set<DriveAction> actions;
  for (const OnScreenButton& b : controls->buttons()) {
    actions.insert(b.action);
    EXPECT_FALSE(b.name.empty());
    EXPECT_GE(b.rect.x, 0.0f);
    EXPECT_GE(b.rect.y, 0.0f);
    EXPECT_LE(b.rect.x + b.rect.width, 1.0f) << b.name;
    EXPECT_LE(b.rect.y + b.rect.height, 1.0f) << b.name;
    EXPECT_FALSE(b.pressed);
  }
  // The set drops duplicates, so 5 means five different actions are covered, not merely five
  // buttons.
  EXPECT_EQ(actions.size(), 5u);
}

TEST_F(OnScreenControlsTest, StartTakesTheCarFromTheSourceAndHeldButtonsDriveIt) {
  rt.Frames(1);
  ASSERT_EQ(controls->car(), first);
  struct Case {
    std::vector<std::string> held;
    DriveInput expected;
  };
  // Braking arrives as throttle -1, not in the brake field. Throttle with Brake gives -1, so the
  // brake wins instead of cancelling to 0, whereas Left with Right does cancel: -1 + 1 = 0.
  const Case cases[] = {
      {{}, {0.0f, 0.0f, 0.0f, false}},
      {{"Throttle", "Right"}, {1.0f, 0.0f, 1.0f, false}},
      {{"Brake", "Left"}, {-1.0f, 0.0f, -1.0f, false}},
      {{"Throttle", "Brake"}, {-1.0f, 0.0f, 0.0f, false}},
      {{"Left", "Right", "Handbrake"}, {0.0f, 0.0f, 0.0f, true}},
  };
  for (const Case& c : cases) {
    // A pressed button stays pressed across frames, so each case has to clear the one before it.
    controls->ReleaseAll();
    for (const std::string& name : c.held) ASSERT_TRUE(controls->SetPressed(name, true));
    rt.Frames(1);
    const DriveInput& in = first->input();
    EXPECT_EQ(in.throttle, c.expected.throttle) << c.held.size();
    EXPECT_EQ(in.steer, c.expected.steer) << c.held.size();
    EXPECT_EQ(in.handbrake, c.expected.handbrake) << c.held.size();
  }
  EXPECT_FALSE(controls->SetPressed("Nitro", true));
}

TEST_F(OnScreenControlsTest, TouchesPressTheButtonsUnderThem) {
  // A reference into the controls' own list, not a copy: the address comparison and the later
  // check of pressed both depend on that.
  const OnScreenButton& throttle = controls->buttons()[3];
  ASSERT_EQ(throttle.action, DriveAction::Throttle);
  // The first touch lies just inside the throttle's corner; the second lies on no button and must
  // press nothing.
  controls->SetTouches({{throttle.rect.x + 0.01f, throttle.rect.y + 0.01f}, {0.5f, 0.1f}});
  for (const OnScreenButton& b : controls->buttons()) EXPECT_EQ(b.pressed, &b == &throttle) << b.name;
  controls->SetTouches({});
  EXPECT_FALSE(throttle.pressed);
}

TEST_F(OnScreenControlsTest, DeviceInputAddsToTheButtonsWithinTheirRanges) {
  // Throttle sums to 0.5 + 1 = 1.5 and steering to 0.75 + 1 = 1.75, both limited to 1. The brake
  // stays 0.25, as neither held button adds to that field.
  controls->SetDeviceInput([] { return DriveInput{0.5f, 0.25f, 0.75f, false}; });
  controls->SetPressed("Throttle", true);
  controls->SetPressed("Right", true);
  rt.Frames(1);
  const DriveInput& in = first->input();
  EXPECT_EQ(in.throttle, 1.0f);
  EXPECT_EQ(in.brake, 0.25f);
  EXPECT_EQ(in.steer, 1.0f);
}

TEST_F(OnScreenControlsTest, KeyboardAndGamepadDriveTheCarOnTheDesktop) {
  ScriptedInput& input = ScriptedInput::Install();
  struct Case {
    std::vector<Key> keys;
    DriveInput expected;
  };
  // Letters and arrows are interchangeable, even within one case: LeftArrow and D steer against
  // each other and give 0.
  const Case cases[] = {
      {{Key::W}, {1.0f, 0.0f, 0.0f, false}},
      {{Key::UpArrow, Key::RightArrow}, {1.0f, 0.0f, 1.0f, false}},
      {{Key::S, Key::A, Key::Space}, {-1.0f, 0.0f, -1.0f, true}},
      {{Key::DownArrow, Key::LeftArrow, Key::D}, {-1.0f, 0.0f, 0.0f, false}},
  };
  rt.Frames(1);
  for (const Case& c : cases) {
    for (Key k : c.keys) input.Hold(k);
    rt.Frames(1);
    const DriveInput& in = first->input();
    EXPECT_EQ(in.throttle, c.expected.throttle) << KeyName(c.keys.front());
    EXPECT_EQ(in.steer, c.expected.steer) << KeyName(c.keys.front());
    EXPECT_EQ(in.handbrake, c.expected.handbrake) << KeyName(c.keys.front());
    // Keys stay held until released, so a leftover key would add to the next case.
    for (Key k : c.keys) input.Release(k);
  }
  rt.Frames(1);
  EXPECT_EQ(first->input().throttle, 0.0f);

  // Gamepad: triggers for the pedals, the stick past its dead zone for steering.
  input.SetGamepadConnected(true);
  input.SetGamepadAxis(GamepadAxis::RightTrigger, 0.6f);
  input.SetGamepadAxis(GamepadAxis::LeftTrigger, 0.1f);
  input.SetGamepadAxis(GamepadAxis::LeftX, -1.0f);
  input.HoldButton(GamepadButton::South);
  rt.Frames(1);
  // The expected value equals the right trigger less the left, 0.6 - 0.1 = 0.5; the tolerance
  // allows for float rounding.
  EXPECT_NEAR(first->input().throttle, 0.5f, 1e-5f);
  EXPECT_NEAR(first->input().steer, -1.0f, 1e-5f);
  EXPECT_TRUE(first->input().handbrake);
  input.SetGamepadAxis(GamepadAxis::LeftX, 0.1f);
  rt.Frames(1);
  EXPECT_EQ(first->input().steer, 0.0f) << "inside the dead zone";
}

TEST_F(OnScreenControlsTest, RebindTakesTheCurrentCarAndReleasesTheOneLeftBehind) {
  rt.Frames(1);
  controls->SetPressed("Throttle", true);
  rt.Frames(1);
  // Makes sure the first car is being driven, or the zero expected of it at the end would prove
  // nothing.
  ASSERT_EQ(first->input().throttle, 1.0f);
  current = second;
  // The held throttle must carry over to the new car, while the old one gets a zero input;
  // otherwise it would drive on with the last input it was given.
  controls->Rebind();
  rt.Frames(1);
  EXPECT_EQ(controls->car(), second);
  EXPECT_EQ(second->input().throttle, 1.0f);
  EXPECT_EQ(first->input().throttle, 0.0f);
}

TEST_F(OnScreenControlsTest, ADestroyedCarIsDroppedWithoutHarm) {
  rt.Frames(1);
  Destroy(first->owner());
  // The controls still refer to the car when it is destroyed. Running frames afterwards checks
  // that they let go of it and do not use a dead object.
  rt.Frames(2);
  EXPECT_EQ(controls->car(), nullptr);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// In kAuto the buttons come in with a touch (two fingers: pedal and steering at
// once) and fade out as soon as the keyboard drives; kAlways and kNever hold.
TEST_F(OnScreenControlsTest, TheButtonsShowForTouchesAndFadeForTheKeyboard) {
  ScriptedInput& input = ScriptedInput::Install();
  rt.Frames(1);
  EXPECT_FALSE(controls->showing());
  EXPECT_EQ(controls->shown(), 0.0f);

  // Looked up by action, so this test does not depend on the order of the buttons.
  const OnScreenButton* throttle = nullptr;
  const OnScreenButton* left = nullptr;
  for (const OnScreenButton& b : controls->buttons()) {
    if (b.action == DriveAction::Throttle) throttle = &b;
    if (b.action == DriveAction::Left) left = &b;
  }
  ASSERT_TRUE(throttle && left);
  auto centre = [](const OnScreenButton& b) {
    return Vector2(b.rect.x + b.rect.width * 0.5f, b.rect.y + b.rect.height * 0.5f);
  };
  controls->SetTouches({centre(*throttle), centre(*left)});
  // Frames are 1/50 s, so 30 of them give the fade 0.6 s to finish.
  rt.Frames(30);
  EXPECT_TRUE(controls->showing());
  EXPECT_FLOAT_EQ(controls->shown(), 1.0f);
  EXPECT_FLOAT_EQ(controls->lastInput().throttle, 1.0f);
  EXPECT_FLOAT_EQ(controls->lastInput().steer, -1.0f);

  // Fingers off: still there for a while, ready for the next touch.
  controls->SetTouches({});
  rt.Frames(5);
  EXPECT_TRUE(controls->showing());

  input.Hold(Key::W);
  rt.Frames(2);
  // showing() tells whether the buttons should be visible and turns false soon after the key;
  // shown() is the fade amount, which gets 30 more frames to reach 0.
  EXPECT_FALSE(controls->showing());
  rt.Frames(30);
  EXPECT_EQ(controls->shown(), 0.0f);
  EXPECT_FLOAT_EQ(controls->lastInput().throttle, 1.0f);  // the keyboard still drives
  input.Release(Key::W);

  controls->visibility = OnScreenControls::Visibility::kAlways;
  // One frame is enough to go from 0 to 1, so kAlways skips the gradual fade.
  rt.Frames(1);
  EXPECT_FLOAT_EQ(controls->shown(), 1.0f);
  controls->visibility = OnScreenControls::Visibility::kNever;
  controls->SetTouches({centre(*throttle)});
  rt.Frames(30);
  EXPECT_EQ(controls->shown(), 0.0f);
  EXPECT_FLOAT_EQ(controls->lastInput().throttle, 1.0f);  // hidden, it still answers a touch
}

}  // namespace
}  // namespace pc
