/*
 * Follows one chain of objects, a plain canvas holding a screen panel holding a window panel,
 * through hiding and showing. A panel counts as showing when its own object and all its parents
 * are active.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "platform/ui/UIPanel.h"

namespace pc {
namespace {

TEST(UIPanelTest, ShowingFollowsTheObjectAndEveryParent) {
  test::HeadlessRuntime rt;
  UIPanel* screen = nullptr;
  UIPanel* window = nullptr;
  rt.Load("S", [&](Scene& s) {
    SceneObject& canvas = s.CreateObject("Canvas");
    screen = &s.CreateObject("GamePlayPanel", &canvas.node()).AddComponent<UIPanel>();
    window = &s.CreateObject("Fuel_Panel", &screen->node()).AddComponent<UIPanel>();
  });
  EXPECT_TRUE(screen->showing());
  EXPECT_TRUE(window->showing());

  // Hiding the screen changes only its own flag; the window's activeSelf stays true.
  screen->Hide();
  EXPECT_FALSE(screen->showing());
  EXPECT_FALSE(window->showing()) << "a hidden parent hides the child";
  EXPECT_TRUE(window->owner().activeSelf());

  window->Hide();
  screen->Show();
  EXPECT_TRUE(screen->showing());
  EXPECT_FALSE(window->showing()) << "showing the parent leaves a hidden child hidden";

  // The window is shown again first, so that the inactive Canvas, which has no panel itself, is
  // the sole reason both read as not showing.
  window->SetShowing(true);
  rt.scene().Find("Canvas")->SetActive(false);
  EXPECT_FALSE(screen->showing());
  EXPECT_FALSE(window->showing());
}

}  // namespace
}  // namespace pc
