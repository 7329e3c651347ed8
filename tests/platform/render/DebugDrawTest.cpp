/*
 * Follows debug primitives from the call that queues them to the frame that drops them, first
 * without a runtime and then with one.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "platform/render/Camera.h"
#include "platform/render/DebugDraw.h"
#include "platform/render/RenderSystem.h"

namespace pc {
namespace {

TEST(DebugDrawTest, PrimitivesLastOnePassOrTheirDuration) {
  DebugDraw::Line({0, 0, 0}, {1, 0, 0});  // no runtime, so no render system: dropped
  EXPECT_EQ(DebugDraw::current(), nullptr);
  test::HeadlessRuntime rt;

  rt.Load("S", [](Scene& s) { s.CreateObject("cam").AddComponent<Camera>(); });
  DebugDraw::Line({0, 0, 0}, {0, 0, 5}, Color::red());
  DebugDraw::Sphere({0, 1, 0}, 0.5f, Color::green(), 0.5f);
  DebugDraw::Text3D({0, 2, 0}, "mode 2", Color::yellow(), 0.5f);
  ASSERT_NE(DebugDraw::current(), nullptr);
  EXPECT_EQ(DebugDraw::current()->lines.size(), 1u);

  rt.Frames(1);  // drawn once, then the line is spent
  EXPECT_TRUE(DebugDraw::current()->lines.empty());
  EXPECT_EQ(DebugDraw::current()->spheres.size(), 1u);
  // The sphere and the text were given 0.5 s. They are still there after one frame and 0.4 s, and
  // gone after 0.2 s more.
  rt.Seconds(0.4f);
  EXPECT_EQ(DebugDraw::current()->texts.size(), 1u);
  rt.Seconds(0.2f);
  EXPECT_TRUE(DebugDraw::current()->empty());

  DebugDraw::SetEnabled(false);
  DebugDraw::Ray({0, 0, 0}, {0, -1, 0});
  EXPECT_TRUE(DebugDraw::current()->empty());
  // The switch is static, so leaving it off would silence debug drawing for later tests in the
  // same process.
  DebugDraw::SetEnabled(true);
}

}  // namespace
}  // namespace pc
