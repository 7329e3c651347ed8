/*
 * Checks how Input turns keys, a gamepad stick and scripted values into axis readings. Each test
 * changes the ScriptedInput and then runs frames, since a change is only read back after a frame
 * has polled it. Smoothed values move by 3 units per second, which is 0.06 per frame of 0.02 s,
 * and the expected numbers follow from that.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"

namespace pc {
namespace {

class InputAxisTest : public ::testing::Test {
 protected:
  void SetUp() override { input = &ScriptedInput::Install(); }
  test::HeadlessRuntime rt;
  ScriptedInput* input = nullptr;
};

TEST_F(InputAxisTest, KeysDriveTheAxesEitherWayRawAtOnceAndSmoothedOverAThirdOfASecond) {
  struct Case {
    Key key;
    const char* axis;
    float sign;
  };
  for (Case c : {Case{Key::RightArrow, "Horizontal", 1}, Case{Key::D, "Horizontal", 1},
                 Case{Key::LeftArrow, "Horizontal", -1}, Case{Key::A, "Horizontal", -1},
                 Case{Key::UpArrow, "Vertical", 1}, Case{Key::W, "Vertical", 1},
                 Case{Key::DownArrow, "Vertical", -1}, Case{Key::S, "Vertical", -1}}) {
    input->Hold(c.key);
    rt.Frames(1);
    EXPECT_EQ(Input::GetAxisRaw(c.axis), c.sign) << KeyName(c.key);
    EXPECT_NEAR(Input::GetAxis(c.axis), 0.06f * c.sign, 1e-5f) << KeyName(c.key);
    rt.Frames(16);  // 17 frames: 0.34 s at 3 units per second
    EXPECT_EQ(Input::GetAxis(c.axis), c.sign) << KeyName(c.key);
    input->Release(c.key);
    // The way back to zero has the same speed, so 20 frames (up to 1.2 units) are more than
    // enough.
    rt.Frames(20);
    EXPECT_EQ(Input::GetAxis(c.axis), 0.0f) << KeyName(c.key);
  }
}

TEST_F(InputAxisTest, TurningToTheOtherSideStartsFromZeroAndOppositeKeysCancel) {
  input->Hold(Key::RightArrow);
  rt.Frames(20);
  input->Release(Key::RightArrow);
  input->Hold(Key::LeftArrow);
  rt.Frames(1);
  // Easing down from 1 would give 0.94 here; the axis drops to zero first and then takes one step
  // to the left.
  EXPECT_NEAR(Input::GetAxis("Horizontal"), -0.06f, 1e-5f);
  // LeftArrow is still held, so D adds +1 to its -1.
  input->Hold(Key::D);
  rt.Frames(1);
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0.0f);
}

TEST_F(InputAxisTest, TheStrongestOfKeysStickAndAScriptedValueWins) {
  input->SetGamepadConnected(true);
  input->SetGamepadAxis(GamepadAxis::LeftX, 0.1f);  // inside the dead zone
  input->SetGamepadAxis(GamepadAxis::LeftY, -0.6f);
  rt.Frames(1);
  EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
  EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), -0.6f);
  EXPECT_FLOAT_EQ(Input::GetGamepadAxis(GamepadAxis::LeftX), 0.1f) << "the raw stick keeps its value";

  // One frame of W gives 0.06, weaker than the stick's 0.6. After 20 more frames the key has
  // reached 1 and wins.
  input->Hold(Key::W);
  input->SetAxis("Horizontal", 0.4f);
  rt.Frames(1);
  EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), -0.6f) << "the stick beats the first frame of a key";
  EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0.4f);
  rt.Frames(20);
  EXPECT_EQ(Input::GetAxis("Vertical"), 1.0f);

  input->ClearAxis("Horizontal");
  input->SetAxis("Steer", 2.0f);  // any name may be scripted; values are clamped
  rt.Frames(1);
  EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
  EXPECT_EQ(Input::GetAxis("Steer"), 1.0f);
}

TEST_F(InputAxisTest, AnUnknownAxisReadsZeroAndIsReportedOnce) {
  EXPECT_EQ(Input::GetAxis("Throttle"), 0.0f);
  EXPECT_EQ(Input::GetAxisRaw("Throttle"), 0.0f);
  // Two reads, smoothed and raw, share a single log entry.
  EXPECT_EQ(rt.log.Count("Input axis Throttle is not set up"), 1);
}

}  // namespace
}  // namespace pc
