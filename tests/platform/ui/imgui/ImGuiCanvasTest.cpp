/*
 * Drives a real ImGuiCanvas over a test window with scripted mouse, touch, key and pad input, and
 * checks which buttons are pressed and which pixels are drawn. The fixture installs CanvasFrontEnd
 * in the current UISystem, so each frame the runtime polls input and the canvas then turns it into
 * presses. Tests therefore set up input first, run some frames and only then read the counters or
 * controls.
 */
#include <gtest/gtest.h>

#include "../../render/gl/GlTestWindow.h"
#include "platform/input/ScriptedInput.h"
#include "platform/ui/UI.h"
#include "platform/ui/UISystem.h"
#include "platform/ui/imgui/ImGuiCanvas.h"
#include "platform/vehicle/OnScreenControls.h"

namespace pc {
namespace {

// Runs the canvas's pointer step right after the input poll, as the desktop shell's front end does.
struct CanvasFrontEnd : UISystem::FrontEnd {
  // Not owned; the fixture sets it before the front end is installed and must keep the canvas
  // alive while the runtime can still call in.
  ImGuiCanvas* canvas = nullptr;
  void OnStartOfFrame() override { canvas->PollInput(); }
  void OnSceneUnloading() override { canvas->OnSceneUnloading(); }
};

class ImGuiCanvasTest : public test::GlTestWindow {
 protected:
  // The base fixture may skip or fail, and then the window and backend can't be relied on, so
  // nothing is built on them. The canvas pointer is filled in before SetFrontEnd because the hooks
  // use it without a null check.
  void SetUp() override {
    test::GlTestWindow::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    canvas = std::make_unique<ImGuiCanvas>(*window, *backend);
    input = &ScriptedInput::Install();
    frontEnd.canvas = canvas.get();
    ASSERT_NE(UISystem::Current(), nullptr);
    UISystem::Current()->SetFrontEnd(&frontEnd);
  }
  // The order matters: the runtime goes first because its front end points at the canvas, and the
  // canvas goes before the window it was built on.
  void TearDown() override {
    rt.reset();
    canvas.reset();
    window.reset();
  }
  // A point of the 1920 × 1080 canvas in window pixels (y up).
  Vector2 Window(float cx, float cy) const {
    // Scales each axis by itself, so (960, 540) is the middle of the window whatever its size.
    return {cx / 1920.0f * static_cast<float>(kWidth), cy / 1080.0f * static_cast<float>(kHeight)};
  }
  void Load(const std::function<void(Scene&)>& build) {
    // No camera: the interface over the renderer's near-black empty frame.
    rt->Load("S", [&](Scene& s) { build(s); });
  }
  // Anchored to the lower-left corner, so `at` is the button's own lower-left corner in canvas
  // units. The listener keeps the `presses` pointer, so the counter must outlive the scene's use
  // of the button.
  UIButton& AddButton(Scene& s, const char* name, Vector2 at, Vector2 size, int* presses) {
    SceneObject& o = s.CreateObject(name);
    o.AddComponent<UIRect>().SetAnchored({0, 0}, size, at);
    o.AddComponent<UIImage>();
    UIButton& b = o.AddComponent<UIButton>();
    b.onClick.AddListener("Count", [presses] { ++*presses; });
    return b;
  }

  std::unique_ptr<ImGuiCanvas> canvas;
  CanvasFrontEnd frontEnd;
  ScriptedInput* input = nullptr;
};

TEST_F(ImGuiCanvasTest, AClickOnAButtonPressesItOnceAndAPressDraggedOffItDoesNothing) {
  int presses = 0;
  Load([&](Scene& s) { AddButton(s, "Play", {760, 440}, {400, 200}, &presses); });
  // The button spans 760 to 1160 by 440 to 640, so this is its centre.
  input->SetMousePosition(Window(960, 540));
  input->PressMouse(0);
  // Runs more frames than the click needs, to show that one click is not counted again in later
  // frames.
  rt->Frames(3);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(canvas->pressCount(), 1);

  // HoldMouse keeps the button down across frames, so the press is still pending when the pointer
  // moves off and is let go at (100, 100), outside the box.
  input->HoldMouse(0);
  rt->Frames(1);
  EXPECT_NE(canvas->pressedButton(), nullptr);
  input->SetMousePosition(Window(100, 100));
  input->ReleaseMouse(0);
  rt->Frames(2);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(canvas->pressedButton(), nullptr);
}

TEST_F(ImGuiCanvasTest, AButtonThatIsNotInteractableOrCoveredTakesNoClick) {
  int presses = 0;
  UIButton* button = nullptr;
  Load([&](Scene& s) {
    button = &AddButton(s, "Play", {760, 440}, {400, 200}, &presses);
    SceneObject& cover = s.CreateObject("Cover");
    cover.AddComponent<UIRect>().SetStretched();
    cover.AddComponent<UIPanel>().background = Color(0, 0, 0, 0.5f);
    // Starts hidden, so the first half of the test is about `interactable` alone.
    cover.SetActive(false);
  });
  button->interactable = false;
  input->SetMousePosition(Window(960, 540));
  input->PressMouse(0);
  rt->Frames(3);
  EXPECT_EQ(presses, 0);

  // Enabled again, so that only the cover can stop the second click.
  button->interactable = true;
  rt->scene().Find("Cover")->SetActive(true);
  rt->Frames(20);  // the canvas finds new top-level panels within a few frames
  input->PressMouse(0);
  rt->Frames(3);
  EXPECT_EQ(presses, 0);
}

TEST_F(ImGuiCanvasTest, ShortcutKeysAndPadButtonsPressTheShowingButtonOfTheirName) {
  int camera = 0, siren = 0, hiddenSiren = 0;
  Load([&](Scene& s) {
    AddButton(s, "Camera", {0, 0}, {100, 100}, &camera);
    AddButton(s, "Siren", {200, 0}, {100, 100}, &siren);
    SceneObject& dialog = s.CreateObject("Dialog");
    dialog.AddComponent<UIRect>().SetStretched();
    SceneObject& other = s.CreateObject("Siren", &dialog.node());
    other.AddComponent<UIRect>().SetAnchored({0.5f, 0.5f}, {100, 100});
    // Shares its name with the visible Siren but sits in an inactive dialog, so a lookup by name
    // alone could reach the wrong one.
    other.AddComponent<UIButton>().onClick.AddListener("Count", [&] { ++hiddenSiren; });
    dialog.SetActive(false);
  });
  input->Press(Key::C);
  rt->Frames(2);
  input->Press(Key::H);
  // The pad is connected before its button is pressed. The three inputs of this test make three
  // presses in all, two on Camera and one on Siren.
  input->SetGamepadConnected(true);
  input->PressButton(GamepadButton::North);
  rt->Frames(2);
  EXPECT_EQ(camera, 2);
  EXPECT_EQ(siren, 1);
  EXPECT_EQ(hiddenSiren, 0) << "a hidden button of the same name is not pressed";
}

TEST_F(ImGuiCanvasTest, HoldingTheMouseOnTheThrottleHoldsItUntilReleased) {
  OnScreenControls* controls = nullptr;
  Load([&](Scene& s) { controls = &s.CreateObject("Controls").AddComponent<OnScreenControls>(); });
  // Points into the controls' own button list, so the later reads of `pressed` see the live state
  // and not a copy.
  const OnScreenButton* throttle = nullptr;
  for (const OnScreenButton& b : controls->buttons())
    if (b.action == DriveAction::Throttle) throttle = &b;
  ASSERT_NE(throttle, nullptr);
  // The driving buttons measure from the top-left corner.
  const float fx = throttle->rect.x + throttle->rect.width * 0.5f;
  const float fy = throttle->rect.y + throttle->rect.height * 0.5f;
  // The button's rect is in fractions of the screen measured from the top, while the mouse takes
  // pixels measured from the bottom, hence 1 - fy.
  input->SetMousePosition({fx * kWidth, (1.0f - fy) * kHeight});
  input->HoldMouse(0);
  rt->Frames(2);
  EXPECT_TRUE(throttle->pressed);
  EXPECT_GT(controls->lastInput().throttle, 0.0f);
  input->ReleaseMouse(0);
  rt->Frames(2);
  EXPECT_FALSE(throttle->pressed);
}

// A touch screen: one finger on the throttle and one on the left arrow drive
// together; lifting one lets go of its button only; a tap on an interface
// button presses it and holds no driving button.
TEST_F(ImGuiCanvasTest, TwoFingersHoldThePedalAndTheSteeringTogether) {
  OnScreenControls* controls = nullptr;
  int presses = 0;
  Load([&](Scene& s) {
    controls = &s.CreateObject("Controls").AddComponent<OnScreenControls>();
    AddButton(s, "Pause", {900, 900}, {120, 120}, &presses);
  });
  // Returns the centre as fractions from the top-left, which is also how Touch takes a point, so
  // no flip is needed here. An action without a button gives a zero vector.
  auto centre = [&](DriveAction action) {
    for (const OnScreenButton& b : controls->buttons())
      if (b.action == action) return Vector2(b.rect.x + b.rect.width * 0.5f, b.rect.y + b.rect.height * 0.5f);
    return Vector2();
  };
  input->Touch(1, centre(DriveAction::Throttle));
  input->Touch(2, centre(DriveAction::Left));
  rt->Frames(2);
  EXPECT_FLOAT_EQ(controls->lastInput().throttle, 1.0f);
  EXPECT_FLOAT_EQ(controls->lastInput().steer, -1.0f);
  EXPECT_TRUE(controls->showing());
  // Only the steering finger leaves: steer returns to 0 while the throttle stays at 1.
  input->LiftFinger(2);
  rt->Frames(2);
  EXPECT_FLOAT_EQ(controls->lastInput().throttle, 1.0f);
  EXPECT_FLOAT_EQ(controls->lastInput().steer, 0.0f);
  input->LiftFinger(1);
  rt->Frames(2);
  EXPECT_FLOAT_EQ(controls->lastInput().throttle, 0.0f);

  // The button's centre, (960, 960) of the canvas from the bottom, is (0.5, 1 - 960/1080) from the top.
  input->Touch(3, {0.5f, 1.0f - 960.0f / 1080.0f});
  rt->Frames(1);
  // A resting finger is not yet a press; the button fires when the finger lifts inside it.
  EXPECT_EQ(presses, 0);
  input->LiftFinger(3);
  rt->Frames(1);
  EXPECT_EQ(presses, 1);
  EXPECT_FLOAT_EQ(controls->lastInput().throttle, 0.0f);
}

TEST_F(ImGuiCanvasTest, GaugesTextsAndPicturesAreDrawnFromTheWidgetsData) {
  Load([&](Scene& s) {
    SceneObject& gauge = s.CreateObject("Gauge");
    gauge.AddComponent<UIRect>().SetAnchored({0, 0}, {1920, 270}, {0, 0});  // the bottom quarter
    UIImage& fill = gauge.AddComponent<UIImage>();
    fill.type = ImageType::Filled;
    fill.fillMethod = FillMethod::Horizontal;
    fill.SetFillAmount(0.5f);
    fill.color = Color(1, 0, 0);

    // A 2 × 2 picture: rows run from the bottom, so (0, 1) is its top-left texel.
    auto picture = std::make_shared<Texture2D>(2, 2);
    picture->SetPixel(0, 1, {0, 255, 0, 255});
    picture->SetPixel(1, 1, {0, 0, 255, 255});
    picture->SetPixel(0, 0, {255, 255, 0, 255});
    picture->SetPixel(1, 0, {255, 255, 255, 255});
    // Point filtering keeps the four texels as flat blocks, so the samples below can be compared
    // with exact channel values.
    picture->filterMode = FilterMode::Point;
    SceneObject& image = s.CreateObject("Picture");
    image.AddComponent<UIRect>().SetAnchored({1, 1}, {960, 540}, {0, 0});  // the top-right quarter
    image.AddComponent<UIImage>().texture = picture;

    SceneObject& label = s.CreateObject("Label");
    label.AddComponent<UIRect>().SetAnchored({0, 1}, {960, 540}, {0, 0});  // the top-left quarter
    label.AddComponent<UIText>("MMMM").fontSize = 200;
  });
  Frames(1);
  // At takes fractions from the top-left, so y = 0.9 lies in the bottom quarter. The gauge spans
  // the full width and is half full, which puts x = 0.25 in the red part and x = 0.75 in the empty
  // part.
  const Color32 filled = At(0.25f, 0.9f), empty = At(0.75f, 0.9f);
  EXPECT_GT(filled.r, 240);
  EXPECT_LT(filled.g, 10);
  EXPECT_LT(Brightness(empty), 60);

  // The picture covers x from 0.5 to 1 and y from 0 to 0.5, so its texels meet at (0.75, 0.25) and
  // each sample falls well inside one of them.
  const Color32 topLeft = At(0.6f, 0.1f), topRight = At(0.9f, 0.1f), bottomLeft = At(0.6f, 0.4f);
  EXPECT_EQ(topLeft.g, 255);
  EXPECT_EQ(topLeft.r, 0);
  EXPECT_EQ(topRight.b, 255);
  EXPECT_EQ(bottomLeft.r, 255);
  EXPECT_EQ(bottomLeft.b, 0);

  int lit = 0;
  // Scans the label's quarter at pixel centres. Only a minimum count of bright pixels is asked
  // for, so the test doesn't depend on exact letter shapes.
  for (int y = 0; y < kHeight / 2; ++y)
    for (int x = 0; x < kWidth / 2; ++x)
      lit += Brightness(At((x + 0.5f) / kWidth, (y + 0.5f) / kHeight)) > 600;
  EXPECT_GT(lit, 40) << "the text's letters are drawn";
}

}  // namespace
}  // namespace pc
