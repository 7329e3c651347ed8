/*
 * Checks how a UIRect turns anchors, pivot, offset and size into a box on the 1920 by 1080 canvas,
 * whose origin is the lower-left corner. The first test places rects directly in the full canvas,
 * and the second lets a rect find its reference box through its parents.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "platform/ui/UIRect.h"

namespace pc {
namespace {

// The label is printed with each failed field, which tells the rows of a table apart.
void ExpectRect(const CanvasRect& r, float x, float y, float w, float h, const char* what) {
  EXPECT_FLOAT_EQ(r.x, x) << what;
  EXPECT_FLOAT_EQ(r.y, y) << what;
  EXPECT_FLOAT_EQ(r.width, w) << what;
  EXPECT_FLOAT_EQ(r.height, h) << what;
}

TEST(UIRectTest, BoxesFollowAnchorsPivotOffsetAndSize) {
  const CanvasRect canvas = UIRect::FullCanvas();
  struct Case {
    const char* what;
    Vector2 anchorMin, anchorMax, pivot, offset, size;
    CanvasRect expected;
  };
  // With equal anchors the size is the box itself: the centred row puts its pivot at (960, 540)
  // and steps back half of 300 by 250, giving (810, 415). With spread anchors the size is added to
  // the span between them, so -20 turns 1920 into 1900.
  const Case cases[] = {
      {"centred 300x250", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 250}, {810, 415, 300, 250}},
      {"upper-left corner, moved in", {0, 1}, {0, 1}, {0, 1}, {20, -20}, {200, 80}, {20, 980, 200, 80}},
      {"lower-right corner", {1, 0}, {1, 0}, {1, 0}, {0, 0}, {100, 100}, {1820, 0, 100, 100}},
      {"stretched, inset 10", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}, {10, 10, 1900, 1060}},
      {"top bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 120}, {0, 960, 1920, 120}},
  };
  for (const Case& c : cases) {
    UIRect rect;
    rect.anchorMin = c.anchorMin;
    rect.anchorMax = c.anchorMax;
    rect.pivot = c.pivot;
    rect.offset = c.offset;
    rect.size = c.size;
    ExpectRect(rect.RectIn(canvas), c.expected.x, c.expected.y, c.expected.width, c.expected.height, c.what);
  }
}

TEST(UIRectTest, CanvasAreaIsMeasuredAgainstTheNearestAncestorWithARect) {
  test::HeadlessRuntime rt;
  UIRect* button = nullptr;
  rt.Load("S", [&](Scene& s) {
    SceneObject& window = s.CreateObject("Fuel_Panel");
    window.AddComponent<UIRect>().SetAnchored({0.5f, 0.5f}, {800, 600});
    SceneObject& group = s.CreateObject("Buttons", &window.node());  // no rect: passes its parent's box on
    button = &s.CreateObject("Refuel", &group.node()).AddComponent<UIRect>();
    button->SetAnchored({1, 0}, {200, 100}, {-10, 10});
  });
  // The window's box is (560, 240) to (1360, 840). The button hangs by its own lower-right corner
  // from the window's, so its right edge is 1350, its left edge 1150 and its bottom 250.
  ExpectRect(button->CanvasArea(), 1360 - 10 - 200, 240 + 10, 200, 100, "button in the window's corner");
}

}  // namespace
}  // namespace pc
