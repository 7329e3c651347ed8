/*
 * Builds a small tree of interface objects and compares the whole text that UIDump::Describe
 * returns with one expected string. Names, nesting, order, visibility and number format are
 * therefore all fixed by this test, and a change to any of them has to be made in the string too.
 */
#include <gtest/gtest.h>

#include <memory>

#include "HeadlessRuntime.h"
#include "platform/ui/UI.h"

namespace pc {
namespace {

TEST(UIDumpTest, DescribesWhatThePlayerSeesAndWhatButtonsCall) {
  test::HeadlessRuntime rt;
  rt.Load("S", [](Scene& s) {
    SceneObject& hud = s.CreateObject("GamePlayPanel");
    hud.AddComponent<UIPanel>();
    s.CreateObject("CashText", &hud.node()).AddComponent<UIText>("100 $");
    UIImage& gauge = s.CreateObject("fill_Image", &hud.node()).AddComponent<UIImage>();
    gauge.sprite = "fuel";
    // The fill is printed for this filled image as fill=0.5, while the plain image on Pause gets
    // no fill entry.
    gauge.type = ImageType::Filled;
    gauge.SetFillAmount(0.5f);
    SceneObject& pause = s.CreateObject("Pause", &hud.node());
    // The button is added before the image, yet the expected line puts the image first and the
    // button last, followed by its listener's label.
    pause.AddComponent<UIButton>().onClick.AddListener("GameManager.Pause_Resume", [] {});
    pause.AddComponent<UIImage>().texture = std::make_shared<Texture2D>(100, 100);
    // Carries no widget, so the expected text must not mention it.
    s.CreateObject("NotUI");
    SceneObject& quit = s.CreateObject("QuitPanel");
    quit.AddComponent<UIPanel>().background = Color(0, 0, 0, 0.5f);
    // An inactive root is still listed, marked hidden, rather than dropped.
    quit.SetActive(false);
  });
  EXPECT_EQ(UIDump::Describe(rt.scene()),
            "GamePlayPanel: showing panel\n"
            "  CashText: showing text \"100 $\"\n"
            "  fill_Image: showing image sprite=fuel fill=0.5 tint=(1, 1, 1, 1)\n"
            "  Pause: showing image texture=100x100 tint=(1, 1, 1, 1) button -> GameManager.Pause_Resume\n"
            "QuitPanel: hidden panel background=(0, 0, 0, 0.5)\n");
}

}  // namespace
}  // namespace pc
