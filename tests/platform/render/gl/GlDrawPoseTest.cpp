#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "platform/core/Time.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/gl/internal/GlDrawPose.h"

namespace pc {
namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// A model two levels below a "Car" node whose draw pose is set by hand, as the
// simulation would publish it: where does the model's origin (and a point 1 m
// ahead of it) land?
TEST(GlDrawPose, TheModelIsDrawnAtTheDrawPosesPublishedAtAndAboveItsNode) {
  test::HeadlessRuntime rt;
  rt.Load("D", [](Scene& s) {
    SceneObject& car = s.CreateObject("Car");
    car.node().SetPosition({10, 0, 0});
    SceneObject& wheel = s.CreateObject("Wheel", &car.node());
    wheel.node().SetLocalPosition({1, 0, 2});
    SceneObject& tyre = s.CreateObject("Tyre", &wheel.node());
    tyre.AddComponent<MeshRenderer>();
  });
  rt.Frames(1);
  SceneNode& car = rt.scene().Find("Car")->node();
  SceneNode& wheel = rt.scene().Find("Wheel")->node();
  const MeshRenderer& tyre = *rt.scene().Find("Tyre")->GetComponent<MeshRenderer>();
  const float half = 0.5f * Time::fixedDeltaTime();

  struct Case {
    const char* name;
    bool body;
    NodeDrawPose::Blend blend;
    bool wheel;
    float steer;
    Vector3 origin;
    Vector3 ahead;  // where the tyre's local (0, 0, 1) lands
  } cases[] = {
      {"nothing published", false, NodeDrawPose::Blend::None, false, 0, {11, 0, 2}, {11, 0, 3}},
      {"a body without interpolation", true, NodeDrawPose::Blend::None, false, 0, {11, 0, 2}, {11, 0, 3}},
      // Half way from x = 8 to the node at x = 10.
      {"an interpolating body", true, NodeDrawPose::Blend::Interpolate, false, 0, {10, 0, 2}, {10, 0, 3}},
      // 0.3 m of travel below the wheel's node, steered a quarter turn right.
      {"a steered wheel", false, NodeDrawPose::Blend::None, true, 90, {11, -0.3f, 2}, {12, -0.3f, 2}},
      {"both", true, NodeDrawPose::Blend::Interpolate, true, 90, {10, -0.3f, 2}, {11, -0.3f, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    car.ClearDrawPose();
    wheel.ClearDrawPose();
    if (c.body) {
      NodeDrawPose& b = car.EditDrawPose();
      b.body = true;
      b.blend = c.blend;
      b.previousPosition = {8, 0, 0};
      b.stepPosition = {10, 0, 0};
      b.stepTime = Time::time() - half;
      b.stepLength = Time::fixedDeltaTime();
    }
    if (c.wheel) {
      NodeDrawPose& w = wheel.EditDrawPose();
      w.wheel = true;
      w.wheelDrop = 0.3f;
      w.wheelSteerDegrees = c.steer;
    }
    const gl::Mat4 model = gl::DrawnModelMatrix(tyre);
    ExpectNear(model.TransformPoint(Vector3::zero()), c.origin);
    ExpectNear(model.TransformPoint({0, 0, 1}), c.ahead);
  }
}

}  // namespace
}  // namespace pc
