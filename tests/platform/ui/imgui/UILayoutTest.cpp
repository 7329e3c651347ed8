/*
 * Checks the list of visible widgets that UILayout builds from a scene and the hit tests made on
 * it, without a window or any drawing. SetUp builds the scene and then hands its interface roots
 * to the layout; the tests read elements() for order and boxes, and ask ButtonAt and Covers about
 * points in canvas units.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "platform/ui/UI.h"
#include "platform/ui/imgui/UILayout.h"

namespace pc {
namespace {

// A pause screen over the driving screen: the HUD with a button whose caption
// is a text child, and a hidden dialog.
class UILayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.Load("S", [](Scene& s) {
      s.CreateObject("Building");  // scenery is no part of the interface
      SceneObject& hud = s.CreateObject("HUD");
      hud.AddComponent<UIRect>().SetStretched();
      hud.AddComponent<UIPanel>();
      SceneObject& pause = s.CreateObject("Pause", &hud.node());
      // Its top-right corner sits 20 units in from the canvas corner, so the box is 1800 to 1900
      // by 960 to 1060.
      pause.AddComponent<UIRect>().SetAnchored({1, 1}, {100, 100}, {-20, -20});
      pause.AddComponent<UIImage>();
      pause.AddComponent<UIButton>();
      SceneObject& caption = s.CreateObject("Caption", &pause.node());
      // Inset by 10 on each side of Pause, which gives an 80 by 80 box starting at (1810, 970).
      caption.AddComponent<UIRect>().SetStretched(10);
      caption.AddComponent<UIText>("II");
      SceneObject& gauge = s.CreateObject("Gauge", &hud.node());
      gauge.AddComponent<UIRect>().SetAnchored({0, 0}, {400, 40}, {30, 30});
      gauge.AddComponent<UIImage>();
      SceneObject& dialog = s.CreateObject("QuitDialog");
      dialog.AddComponent<UIRect>().SetStretched();
      dialog.AddComponent<UIPanel>().background = Color(0, 0, 0, 0.7f);
      SceneObject& yes = s.CreateObject("Yes", &dialog.node());
      // Centred on the canvas, so its box is 860 to 1060 by 500 to 580.
      yes.AddComponent<UIRect>().SetAnchored({0.5f, 0.5f}, {200, 80});
      yes.AddComponent<UIButton>();
      dialog.SetActive(false);
    });
    // Must follow Load, because the roots are searched for in the finished scene.
    layout.Add(UILayout::FindRoots(rt.scene()));
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const UIElement& e : layout.elements()) names.push_back(e.object->name());
    return names;
  }
  UIButton* Button(const char* name) { return rt.scene().Find(name)->GetComponent<UIButton>(); }

  test::HeadlessRuntime rt;
  UILayout layout;
};

TEST_F(UILayoutTest, ShowingWidgetsAreListedParentsFirstWithTheirCanvasBoxes) {
  // The roots are HUD and the hidden QuitDialog; Building has no widget and is left out.
  EXPECT_EQ(UILayout::FindRoots(rt.scene()).size(), 2u);
  // HUD is a root but not an element itself, and nothing from the inactive dialog appears.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Pause", "Caption", "Gauge"}));
  const CanvasRect caption = layout.elements()[1].rect;
  EXPECT_FLOAT_EQ(caption.x, 1800 + 10);
  EXPECT_FLOAT_EQ(caption.y, 960 + 10);
  EXPECT_FLOAT_EQ(caption.width, 80);
  const CanvasRect gauge = layout.elements()[2].rect;
  EXPECT_FLOAT_EQ(gauge.x, 30);
  EXPECT_FLOAT_EQ(gauge.y, 30);
  EXPECT_FLOAT_EQ(gauge.width, 400);
}

TEST_F(UILayoutTest, APressGoesToTheButtonUnderItEvenThroughItsCaption) {
  EXPECT_EQ(layout.ButtonAt({1850, 1010}), Button("Pause")) << "on the caption";
  // Inside Pause but outside the 10 unit inset, so the caption plays no part in this hit.
  EXPECT_EQ(layout.ButtonAt({1805, 965}), Button("Pause")) << "on the button's edge, beside the caption";
  EXPECT_EQ(layout.ButtonAt({100, 50}), nullptr) << "the gauge is no button";
  // The stretched HUD spans this point, yet it does not count as covered; the gauge's box, 30 to
  // 430 by 30 to 70, does cover the next one.
  EXPECT_FALSE(layout.Covers({960, 540}));
  EXPECT_TRUE(layout.Covers({100, 50}));
}

TEST_F(UILayoutTest, AShowingDialogCoversWhatLiesBeneath) {
  rt.scene().Find("QuitDialog")->SetActive(true);
  // Starts from an empty layout, so the roots added in SetUp are not added a second time.
  layout.Clear();
  layout.Add(UILayout::FindRoots(rt.scene()));
  // The same point hit Pause in the test above; now the dialog's full-canvas panel lies over it.
  EXPECT_EQ(layout.ButtonAt({1850, 1010}), nullptr) << "the dialog's backdrop takes the press";
  EXPECT_EQ(layout.ButtonAt({960, 540}), Button("Yes"));
}

}  // namespace
}  // namespace pc
