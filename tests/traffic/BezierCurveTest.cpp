/*
 * Tests `BezierCurve` as a chain of cubic segments in which neighbours share an end point, so
 * segment n uses points 3n to 3n + 3. `Make` puts a curve with the given points into a fresh
 * scene, and the tests query it directly without stepping frames. The runtime's captured log shows
 * which calls were refused with an error.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "traffic/BezierCurve.h"

namespace pc {
namespace {

constexpr const char* kInvalid = "Invalid wanted point, there isn't enough points available!";

class BezierCurveTest : public ::testing::Test {
 protected:
  BezierCurve& Make(std::vector<Vector3> points, const Vector3& at = Vector3::zero()) {
    // The builder captures locals by reference, so it has to run before `Load` returns; it also
    // sets `curve` for the return below.
    rt.Load("S", [&](Scene& s) {
      SceneObject& obj = s.CreateObject("Path");
      obj.node().SetPosition(at);
      curve = &obj.AddComponent<BezierCurve>();
      curve->Points = std::move(points);
    });
    return *curve;
  }
  test::HeadlessRuntime rt;
  BezierCurve* curve = nullptr;
};

TEST_F(BezierCurveTest, StartsEmptyWithItsDisplayDefaults) {
  BezierCurve& c = Make({});
  EXPECT_TRUE(c.Points.empty());
  EXPECT_EQ(c.DisplayMargin, 5);
  EXPECT_EQ(c.DisplayCenter, 5);
  EXPECT_EQ(c.OpacityOfHidden, 0.25f);
  EXPECT_FALSE(c.ScriptDisabled);
  EXPECT_FALSE(c.IsPlayerPath);
  EXPECT_FALSE(c.DrawLinkLines);
}

TEST_F(BezierCurveTest, SegmentsAreCubicsOfFourPointsInLocalOrWorldSpace) {
  BezierCurve& c =
      Make({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}}, {10, 0, 5});
  EXPECT_EQ(c.GetPointPos(2), Vector3(2, 1, 0));
  // At the middle the weights are 1, 3, 3 and 1 eighths: x = (0 + 3 + 6 + 3) / 8 = 1.5 and y = (3
  // + 3) / 8 = 0.75.
  Vector3 local = c.GetPoint(0.5f, 0, false);
  EXPECT_NEAR(local.x, 1.5f, 1e-5f);
  EXPECT_NEAR(local.y, 0.75f, 1e-5f);
  Vector3 world = c.GetPoint(0.5f, 0, true);
  EXPECT_NEAR(world.x, 11.5f, 1e-5f);
  EXPECT_NEAR(world.z, 5.0f, 1e-5f);
  EXPECT_EQ(c.GetPoint(2.0f, 1, false), Vector3(6, 0, 0));  // clamped to the segment's end
  // Segment 1 runs straight from x = 3 to 6, yet 2.7 is expected with 10 steps: that equals nine
  // steps of 0.3.
  EXPECT_NEAR(c.GetLength(1, 10), 2.7f, 1e-4f);
  EXPECT_NEAR(c.GetVelocity(0.5f, 1).x, 3.0f, 1e-5f);
  Quaternion dir = c.GetDirection(0.5f, 1);
  EXPECT_LT(Quaternion::Angle(dir, Quaternion::Euler(0, 90, 0)), 0.01f);
  EXPECT_TRUE(rt.log.Lines().empty());
}

TEST_F(BezierCurveTest, SegmentOperationsRefuseASegmentPastTheLastPoint) {
  BezierCurve& c = Make({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}});
  EXPECT_NE(c.GetPoint(0.5f, 0, false), Vector3::zero());
  EXPECT_EQ(rt.log.Count(kInvalid), 0);
  // Segment 1 would need points 3 to 6, but the curve ends at point 3.
  EXPECT_EQ(c.GetPoint(0.5f, 1, false), Vector3::zero());
  EXPECT_EQ(c.GetLength(1, 10), 0.0f);
  EXPECT_EQ(c.GetVelocity(0.5f, 1), Vector3::zero());
  EXPECT_EQ(c.GetDirection(0.5f, 1), Quaternion::identity());
  EXPECT_EQ(c.GetPoint(0.5f, -1, false), Vector3::zero());
  // Each of the five refused calls logs exactly one error, including the negative index.
  EXPECT_EQ(rt.log.Count(kInvalid), 5);
  EXPECT_TRUE(rt.log.Contains(LogLevel::Error, kInvalid));
}

TEST_F(BezierCurveTest, ASegmentWithBothInnerPointsAtTheOriginIsATeleportExceptTheFirst) {
  struct Case {
    Vector3 inner;
    bool teleport;
  };
  // Inner points need not be exactly zero: 1e-6 still counts as the origin, 1e-4 no longer does.
  const Case cases[] = {{{0, 0, 0}, true}, {{1e-6f, 0, 0}, true}, {{1e-4f, 0, 0}, false}, {{0, 2, 0}, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.inner.x + k.inner.y);
    BezierCurve& c = Make({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 0, 0}, k.inner, k.inner, {9, 0, 0}});
    EXPECT_FALSE(c.IsTeleportPoint(0));  // inner points zero, but the first segment never jumps
    EXPECT_EQ(c.IsTeleportPoint(1), k.teleport);
    EXPECT_FALSE(c.IsTeleportPoint(2));  // no such segment
  }
}

TEST_F(BezierCurveTest, DirectionOfAStandingSegmentIsTheIdentity) {
  BezierCurve& c = Make({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  // A refused call also returns the identity, so the empty log checked next is what tells this
  // valid segment apart.
  EXPECT_EQ(c.GetDirection(0.3f, 0), Quaternion::identity());
  EXPECT_TRUE(rt.log.Lines().empty());
}

}  // namespace
}  // namespace pc
