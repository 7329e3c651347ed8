/*
 * Checks the timing of ScriptedInput: which frame sees a key, button or mouse press as down, held
 * or up. A KeyWatcher component records its view in each Update, and Run returns the records of
 * the frames it has just run, so the expectations read as a timeline. Calls on the input take
 * effect at the poll of the next frame, which is why several calls made between two frames meet in
 * one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessRuntime.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"

namespace pc {
namespace {

// What a component sees of one key, frame by frame: "d" down, "h" held, "u" up.
struct KeyWatcher : Component {
  Key key = Key::Escape;
  std::vector<std::string> frames;
  void Update() override {
    std::string s;
    // The three queries are independent, so one frame can combine them, such as "dhu" or "du"; a
    // frame with none is stored as "-".
    if (Input::GetKeyDown(key)) s += "d";
    if (Input::GetKey(key)) s += "h";
    if (Input::GetKeyUp(key)) s += "u";
    frames.push_back(s.empty() ? "-" : s);
  }
};

class ScriptedInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input = &ScriptedInput::Install();
    // The scene owns the watcher, so this pointer is good only while scene S stays loaded.
    rt.Load("S", [this](Scene& s) { watcher = &s.CreateObject("w").AddComponent<KeyWatcher>(); });
  }
  std::vector<std::string> Run(int frames) {
    // Earlier records are dropped, so the result covers this call's frames alone.
    watcher->frames.clear();
    rt.Frames(frames);
    return watcher->frames;
  }
  test::HeadlessRuntime rt;
  ScriptedInput* input = nullptr;
  KeyWatcher* watcher = nullptr;
};

using Frames = std::vector<std::string>;

TEST_F(ScriptedInputTest, APressIsDownForExactlyOneFrameThenUp) {
  input->Press(Key::Escape);
  EXPECT_EQ(Run(4), (Frames{"dh", "u", "-", "-"}));
}

TEST_F(ScriptedInputTest, HeldKeysStayDownUntilReleasedOrTheirTimeRunsOut) {
  input->Hold(Key::Escape);
  EXPECT_EQ(Run(3), (Frames{"dh", "h", "h"}));
  input->Release(Key::Escape);
  EXPECT_EQ(Run(2), (Frames{"u", "-"}));

  input->HoldFrames(Key::Escape, 3);
  EXPECT_EQ(Run(5), (Frames{"dh", "h", "h", "u", "-"}));

  input->HoldSeconds(Key::Escape, 0.1f);  // five frames of 0.02 s, whatever the time scale
  // With scaled time at zero the hold would never run out, so the five held frames show that it
  // counts unscaled time.
  Time::SetTimeScale(0.0f);
  EXPECT_EQ(Run(7), (Frames{"dh", "h", "h", "h", "h", "u", "-"}));
}

TEST_F(ScriptedInputTest, PressesInFollowingFramesReadAsSeparatePresses) {
  input->Press(Key::Escape);
  rt.Frames(1);
  input->Press(Key::Escape);  // released and pressed again at the same poll
  watcher->frames.clear();
  rt.Frames(2);
  // The first press's release and the second press share this frame, giving all three letters; the
  // second release follows one frame later.
  EXPECT_EQ(watcher->frames, (Frames{"dhu", "u"}));
}

TEST_F(ScriptedInputTest, PressAndReleaseBeforeOneFrameIsATapWithinThatFrame) {
  input->Hold(Key::Escape);
  input->Release(Key::Escape);
  // There is no "h", because the key is already up again when the frame reads it, yet neither edge
  // is lost.
  EXPECT_EQ(Run(2), (Frames{"du", "-"}));
}

TEST_F(ScriptedInputTest, TheBackKeyIsEscapeAndOtherKeysAreIndependent) {
  input->Press(Key::Escape);
  input->Hold(Key::W);
  rt.Frames(1);
  EXPECT_TRUE(Input::BackKeyDown());
  EXPECT_TRUE(Input::GetKey(Key::W));
  EXPECT_FALSE(Input::GetKey(Key::S));
  EXPECT_TRUE(Input::anyKeyDown());
  rt.Frames(1);
  EXPECT_FALSE(Input::BackKeyDown());
  EXPECT_FALSE(Input::anyKeyDown());
  // W is still held from the frame before, which counts for anyKey but not for anyKeyDown.
  EXPECT_TRUE(Input::anyKey());
}

TEST_F(ScriptedInputTest, GamepadButtonsAndTheMouseFollowTheSameRules) {
  input->SetGamepadConnected(true);
  input->PressButton(GamepadButton::South);
  input->HoldMouse(0);
  input->SetMousePosition({640, 360});
  rt.Frames(1);
  EXPECT_TRUE(Input::gamepadConnected());
  EXPECT_TRUE(Input::GetGamepadButtonDown(GamepadButton::South));
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::mousePosition(), Vector2(640, 360));
  rt.Frames(1);
  // The button was pressed for one frame and goes up by itself, while the held mouse button stays
  // down until ReleaseMouse.
  EXPECT_TRUE(Input::GetGamepadButtonUp(GamepadButton::South));
  EXPECT_TRUE(Input::GetMouseButton(0));
  input->ReleaseMouse(0);
  input->SetGamepadConnected(false);
  rt.Frames(1);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::gamepadConnected());
}

TEST(InputWithoutASystemTest, NothingIsPressed) {
  // No ScriptedInput is installed here, so the queries must answer with their idle values.
  test::HeadlessRuntime rt;
  rt.Frames(1);
  EXPECT_FALSE(Input::GetKey(Key::Escape));
  EXPECT_FALSE(Input::BackKeyDown());
  EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
}

}  // namespace
}  // namespace pc
