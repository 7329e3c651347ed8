/*
 * Exercises a lane curve whose shape lives in scene nodes but whose positions are answered from a
 * cache of four points: start, two control points, end. Editing calls move, add, remove, swap or
 * snap the nodes; some refresh that cache and others leave it alone, and the tests pin down which
 * do what. Length and orientation have caches of their own, so moving a point does not update the
 * stored length. Most lanes come from MakeLane, which wires up the nodes and then fills the point
 * cache, as queries would otherwise see stale points.
 */
#include <gtest/gtest.h>

#include <vector>

#include "HeadlessRuntime.h"
#include "platform/physics/Collider.h"
#include "traffic/LaneBezierHandler.h"

namespace pc {
namespace {

// A lane curve on its start node with its end point and control points as children.
LaneBezierHandler& MakeLane(Scene& s, const Vector3& p0, const std::vector<Vector3>& controls,
                            const Vector3& p3, const char* name = "Lane") {
  SceneObject& start = s.CreateObject(name);
  // The start is placed before its children exist, because moving it later would carry them along.
  // The positions given are world coordinates, for the children too.
  start.node().SetPosition(p0);
  SceneObject& end = s.CreateObject("End", &start.node());
  end.node().SetPosition(p3);
  auto& lane = start.AddComponent<LaneBezierHandler>();
  lane.IsStartPoint = true;
  lane.EndPoint = end;
  for (size_t i = 0; i < controls.size(); ++i) {
    SceneObject& point = s.CreateObject("Bezier " + std::to_string(i), &start.node());
    point.node().SetPosition(controls[i]);
    lane.BezierPoints.emplace_back(point);
  }
  // The end and control points are attached only after the component was added, so the cache has
  // to be filled explicitly once they are all in place.
  lane.UpdateCachedPoints();
  return lane;
}

void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class LaneBezierHandlerTest : public ::testing::Test {
 protected:
  Scene& Run() {
    // An empty scene is enough here: the lanes are added after loading, and MakeLane fills their
    // caches itself.
    return rt.Load("Lanes", [](Scene&) {});
  }
  test::HeadlessRuntime rt;
};

TEST_F(LaneBezierHandlerTest, StartsWithFourCachedPointsSixOrientationsAndNoLength) {
  // A bare component without a scene object shows the defaults, before any node could have changed
  // them.
  LaneBezierHandler lane;
  EXPECT_EQ(lane.CachedPoints.size(), 4u);
  EXPECT_EQ(lane.CachedDir.size(), 6u);
  for (const auto& q : lane.CachedDir) EXPECT_EQ(q, Quaternion::identity());
  EXPECT_EQ(lane.CachedLength, 0.0f);
  EXPECT_TRUE(lane.BezierPoints.empty());
  EXPECT_TRUE(lane.JointLanes.empty());
  EXPECT_FALSE(lane.IsStartPoint);
}

TEST_F(LaneBezierHandlerTest, OnlyAStartPointWithAnEndPointFillsItsCacheWhenItWakes) {
  // A value that matches none of the node positions, so that an untouched cache can be told from a
  // rewritten one.
  const Vector3 stored{7, 7, 7};
  LaneBezierHandler *full = nullptr, *notStart = nullptr, *noEnd = nullptr;
  // The lanes are set up inside the load callback, so their fields are already assigned when they
  // wake and the refresh on waking can be observed.
  rt.Load("Lanes", [&](Scene& s) {
    auto make = [&](const char* name, bool isStart, bool withEnd) {
      SceneObject& start = s.CreateObject(name);
      start.node().SetPosition({1, 2, 3});
      SceneObject& end = s.CreateObject("End", &start.node());
      end.node().SetPosition({4, 5, 6});
      auto& lane = start.AddComponent<LaneBezierHandler>();
      lane.IsStartPoint = isStart;
      if (withEnd) lane.EndPoint = end;
      SceneObject& control = s.CreateObject("Bezier 0", &start.node());
      control.node().SetPosition({2, 2, 2});
      lane.BezierPoints.emplace_back(control);
      lane.CachedPoints.fill(stored);
      return &lane;
    };
    full = make("Full", true, true);
    notStart = make("NotStart", false, true);
    noEnd = make("NoEnd", true, false);
  });
  EXPECT_EQ(full->CachedPoints[0], Vector3(1, 2, 3));
  EXPECT_EQ(full->CachedPoints[1], Vector3(2, 2, 2));
  EXPECT_EQ(full->CachedPoints[2], Vector3::zero());  // no second control point
  EXPECT_EQ(full->CachedPoints[3], Vector3(4, 5, 6));
  // A lane that lacks either condition keeps its stored points, both on waking and when the
  // refresh is called directly.
  for (auto* lane : {notStart, noEnd}) {
    for (const auto& p : lane->CachedPoints) EXPECT_EQ(p, stored);
    lane->UpdateCachedPoints();
    for (const auto& p : lane->CachedPoints) EXPECT_EQ(p, stored);
  }
}

TEST_F(LaneBezierHandlerTest, PositionsFollowTheShapeChosenByTheNumberOfControlPoints) {
  Scene& s = Run();
  LaneBezierHandler& straight = MakeLane(s, {0, 0, 0}, {}, {0, 0, 10});
  LaneBezierHandler& quadratic = MakeLane(s, {0, 0, 0}, {{10, 0, 0}}, {10, 0, 10});
  // Only the first two control points shape a cubic lane. The third is far away, so the expected
  // positions would be badly off if it had any influence.
  LaneBezierHandler& cubic = MakeLane(s, {0, 0, 0}, {{0, 0, 5}, {10, 0, 5}, {99, 99, 99}}, {10, 0, 10});
  struct Case {
    LaneBezierHandler* lane;
    float t;
    bool curve;
    Vector3 expected;
  };
  // The quadratic at 0.5 is 0.5 * (10, 0, 0) + 0.25 * (10, 0, 10) = (7.5, 0, 2.5). The cubic at
  // 0.25 has x = 0.140625 * 10 + 0.015625 * 10 = 1.5625. With the curve switched off, a lane of
  // any shape follows the unclamped chord, so t = 1.2 on a chord to (10, 0, 10) gives (12, 0, 12).
  const Case cases[] = {
      {&straight, 0.5f, true, {0, 0, 5}},
      {&straight, 1.2f, true, {0, 0, 12}},  // 20 % beyond the end: the chord is not clamped
      {&straight, -0.5f, true, {0, 0, -5}},
      {&quadratic, 0.5f, true, {7.5f, 0, 2.5f}},
      {&quadratic, 0.5f, false, {5, 0, 5}},  // without the curve: the chord
      {&cubic, 0.5f, true, {5, 0, 5}},
      {&cubic, 0.25f, true, {1.5625f, 0, 2.96875f}},
      {&cubic, 1.2f, true, {10, 0, 10}},  // clamped to the end
      {&cubic, -3.0f, true, {0, 0, 0}},
      {&cubic, 1.2f, false, {12, 0, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lane->owner().name() << " t=" << c.t << " curve=" << c.curve);
    ExpectNear(c.lane->GetPosition(c.t, c.curve), c.expected);
  }
  // The ends are the cached points exactly, whatever the shape.
  for (auto* lane : {&straight, &quadratic, &cubic})
    for (bool curve : {true, false}) {
      EXPECT_EQ(lane->GetPosition(0.0f, curve), lane->CachedPoints[0]);
      EXPECT_EQ(lane->GetPosition(1.0f, curve), lane->CachedPoints[3]);
    }
}

TEST_F(LaneBezierHandlerTest, PositionsReadTheCacheNotTheNodes) {
  Scene& s = Run();
  LaneBezierHandler& lane = MakeLane(s, {0, 0, 0}, {}, {0, 0, 10});
  // Moving the node directly bypasses the cache, so the midpoint still belongs to the old end at z
  // = 10.
  lane.EndPoint->node().SetPosition({0, 0, 20});
  ExpectNear(lane.GetPosition(0.5f, true), {0, 0, 5});
  // SetPoint moves the node and refreshes the cache in one go, so the midpoint becomes 30 / 2 =
  // 15.
  lane.SetPoint(3, {0, 0, 30});
  ExpectNear(lane.GetPosition(0.5f, true), {0, 0, 15});
  lane.SetPoint(1, {5, 5, 5});  // no control point to move; the cache is refreshed all the same
  EXPECT_EQ(lane.CachedPoints[1], Vector3::zero());
  // An index outside 0 to 3 is ignored and leaves the existing points as they were.
  lane.SetPoint(7, {5, 5, 5});
  EXPECT_EQ(lane.GetPoint(3), Vector3(0, 0, 30));
  lane.SetPoint(0, {0, 0, 1});
  EXPECT_EQ(lane.GetPoint(0), Vector3(0, 0, 1));
}

TEST_F(LaneBezierHandlerTest, LengthIsMeasuredOnceAndCurvesStopAtNineTenths) {
  Scene& s = Run();
  LaneBezierHandler& straight = MakeLane(s, {0, 0, 0}, {}, {3, 4, 0});
  LaneBezierHandler& quadratic = MakeLane(s, {0, 0, 0}, {{1, 0, 0}}, {2, 0, 0});
  LaneBezierHandler& cubic = MakeLane(s, {0, 0, 0}, {{1, 0, 0}, {2, 0, 0}}, {3, 0, 0});
  EXPECT_EQ(straight.GetLength(10, false), 5.0f);  // the exact distance
  // Ten samples reach only t = 0.9, so these evenly spaced curves measure 0.9 * 2 = 1.8 and 0.9 *
  // 3 = 2.7. The straight lane above is a 3-4-5 triangle and gets its full length.
  EXPECT_NEAR(quadratic.GetLength(10, false), 1.8f, 1e-5f);
  EXPECT_NEAR(cubic.GetLength(10, false), 2.7f, 1e-5f);

  // Served from the cache until regenerated.
  cubic.SetPoint(3, {30, 0, 0});
  EXPECT_NEAR(cubic.GetLength(10, false), 2.7f, 1e-5f);
  // Passing true forces a new measurement over the moved end and stores it, which the following
  // line reads back without forcing.
  EXPECT_GT(cubic.GetLength(10, true), 2.7f);
  EXPECT_EQ(cubic.CachedLength, cubic.GetLength(10, false));
}

TEST_F(LaneBezierHandlerTest, TooLowAnAccuracyLogsStoresZeroAndTheNextRequestMeasuresAgain) {
  Scene& s = Run();
  LaneBezierHandler& cubic = MakeLane(s, {0, 0, 0}, {{1, 0, 0}, {2, 0, 0}}, {3, 0, 0});
  LaneBezierHandler& straight = MakeLane(s, {0, 0, 0}, {}, {3, 4, 0});
  // A stored length of zero doubles as "not measured yet". The failed request leaves zero behind,
  // so the later one with accuracy 10 measures even though it does not ask for regeneration.
  EXPECT_EQ(cubic.GetLength(1, false), 0.0f);
  EXPECT_EQ(cubic.CachedLength, 0.0f);
  EXPECT_EQ(rt.log.Count("GetLength accuracy must be higher than 1!"), 1);
  EXPECT_NEAR(cubic.GetLength(10, false), 2.7f, 1e-5f);
  EXPECT_EQ(straight.GetLength(1, false), 5.0f);  // a straight lane is not sampled
  EXPECT_EQ(rt.log.Count("GetLength accuracy must be higher than 1!"), 1);
}

TEST_F(LaneBezierHandlerTest, DirectionIsTheNearestOfSixOrientationsWithHalvesToEven) {
  LaneBezierHandler lane;
  // Yaws of 10 to 60 degrees make each entry distinct, so a wrong index cannot pass unnoticed.
  for (int i = 0; i < 6; ++i)
    lane.CachedDir[static_cast<size_t>(i)] = Quaternion::Euler(0, 10.0f * static_cast<float>(i + 1), 0);
  struct Case {
    float t;
    int index;
  };
  // The index is t * 5 rounded to the nearest integer, with ties going to the even one: 0.1 gives
  // 0.5 and picks 0, 0.3 gives 1.5 and picks 2, 0.5 gives 2.5 and picks 2, 0.9 gives 4.5 and picks
  // 4. Values beyond the ends pick the first or last entry.
  const Case cases[] = {{-1.0f, 0}, {0.0f, 0}, {0.05f, 0}, {0.1f, 0}, {0.11f, 1},
                        {0.2f, 1},  {0.3f, 2}, {0.5f, 2},  {0.6f, 3}, {0.7f, 4},
                        {0.85f, 4}, {0.9f, 4}, {0.91f, 5}, {1.0f, 5}, {3.0f, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(lane.GetDirection(c.t), lane.CachedDir[static_cast<size_t>(c.index)]);
  }
}

TEST_F(LaneBezierHandlerTest, VelocityIsTheDerivativeOfTheCurrentShape) {
  Scene& s = Run();
  // A straight lane has the same velocity, end minus start, at every t.
  ExpectNear(MakeLane(s, {0, 0, 0}, {}, {0, 0, 10}).GetVelocity(0.7f), {0, 0, 10});
  // At t = 0 a quadratic gives 2 * (p1 - p0) = (20, 0, 0), and at t = 1 a cubic gives 3 * (p3 -
  // p2) = (0, 0, 15).
  ExpectNear(MakeLane(s, {0, 0, 0}, {{10, 0, 0}}, {10, 0, 10}).GetVelocity(0.0f), {20, 0, 0});
  ExpectNear(MakeLane(s, {0, 0, 0}, {{0, 0, 5}, {10, 0, 5}}, {10, 0, 10}).GetVelocity(1.0f), {0, 0, 15});
}

TEST_F(LaneBezierHandlerTest, AddedControlPointsAreNamedInOrderAndPlacedOnTheCurveBeforeThem) {
  Scene& s = Run();
  LaneBezierHandler& lane = MakeLane(s, {0, 0, 0}, {}, {0, 0, 9});
  lane.AddBezierPoint();
  ASSERT_EQ(lane.BezierPoints.size(), 1u);
  SceneObject& first = *lane.BezierPoints[0];
  EXPECT_EQ(first.name(), "Bezier 0");
  EXPECT_EQ(first.node().parent(), &lane.node());
  // With no control points yet, the new one lands on the chord at t = 0.333.
  ExpectNear(first.node().position(), {0, 0, 9 * 0.333f});
  // The expected position must be taken now, from a cache that includes the first control point
  // and while the lane is still quadratic. Adding the second point turns the lane into a cubic.
  lane.UpdateCachedPoints();
  Vector3 expected = lane.GetPosition(2 * 0.333f, true);
  lane.AddBezierPoint();
  ASSERT_EQ(lane.BezierPoints.size(), 2u);
  EXPECT_EQ(lane.BezierPoints[1]->name(), "Bezier 1");
  ExpectNear(lane.BezierPoints[1]->node().position(), expected);
}

TEST_F(LaneBezierHandlerTest, RemovingAControlPointKeepsTheOthersInOrderAndDestroysIt) {
  Scene& s = Run();
  LaneBezierHandler& lane = MakeLane(s, {0, 0, 0}, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {0, 0, 9});
  // This reference outlives the list entry, so the removed object can still be watched.
  Ref<SceneObject> removed = lane.BezierPoints[1];
  lane.RemoveBezierPoint(1);
  ASSERT_EQ(lane.BezierPoints.size(), 2u);
  EXPECT_EQ(lane.BezierPoints[0]->node().position(), Vector3(1, 0, 0));
  EXPECT_EQ(lane.BezierPoints[1]->node().position(), Vector3(3, 0, 0));
  // The object is detached from the lane at once, but it is destroyed only by the time the next
  // frame has run.
  EXPECT_EQ(removed->node().parent(), nullptr);
  rt.Frames(1);
  EXPECT_FALSE(removed);
  // An index past the end of the list removes nothing.
  lane.RemoveBezierPoint(5);
  EXPECT_EQ(lane.BezierPoints.size(), 2u);
}

TEST_F(LaneBezierHandlerTest, SwappingTheEndsKeepsTheControlPointsWhereTheyAre) {
  Scene& s = Run();
  LaneBezierHandler& lane = MakeLane(s, {1, 0, 0}, {{5, 0, 5}, {6, 0, 6}}, {9, 0, 9});
  auto cached = lane.CachedPoints;
  lane.SwapStartAndEndPositions();
  // The end and control points are children of the start node, so moving the start would drag them
  // along unless their world positions were restored. The parents checked below also have to
  // survive the swap.
  EXPECT_EQ(lane.node().position(), Vector3(9, 0, 9));
  ExpectNear(lane.EndPoint->node().position(), {1, 0, 0});
  ExpectNear(lane.BezierPoints[0]->node().position(), {5, 0, 5});
  ExpectNear(lane.BezierPoints[1]->node().position(), {6, 0, 6});
  EXPECT_EQ(lane.EndPoint->node().parent(), &lane.node());
  EXPECT_EQ(lane.BezierPoints[1]->node().parent(), &lane.node());
  // Swapping moves nodes only, so the cached points still describe the old direction until they
  // are refreshed.
  EXPECT_EQ(lane.CachedPoints, cached);
}

TEST_F(LaneBezierHandlerTest, SnappingDropsEachPointOntoTheRoadAndLogsHitsAndMisses) {
  Scene& s = rt.Load("Road", [](Scene& scene) {
    SceneObject& road = scene.CreateObject("Road");
    road.SetLayer("Road");
    // A box 1 m high centred at -0.5 puts the road surface at y = 0.
    road.node().SetPosition({0, -0.5f, 0});
    road.AddComponent<BoxCollider>().SetSize({40, 1, 40});
    // Not a road: the snapping ray passes through it.
    SceneObject& sign = scene.CreateObject("Sign");
    sign.node().SetPosition({0, 3, 10});
    sign.AddComponent<BoxCollider>().SetSize({4, 1, 4});
  });
  rt.Frames(1);
  LaneBezierHandler& lane = MakeLane(s, {0, 2, 0}, {{0, 5, 10}, {300, 5, 0}}, {0, -1, 15}, "Lane 7");
  auto cached = lane.CachedPoints;
  // Messages from loading and setup are dropped, because the whole log is compared further down.
  rt.log.Clear();
  lane.SnapPointsToRoadSurface();

  // The start drops by 2 m and takes its children with it, so the second control point goes from y
  // = 5 to 3.
  ExpectNear(lane.node().position(), {0, 0, 0});
  ExpectNear(lane.EndPoint->node().position(), {0, 0, 15});  // from below the road: the ray starts 10 m up
  ExpectNear(lane.BezierPoints[0]->node().position(), {0, 0, 10});
  // Nothing below the second control point: it stays where moving the start left it.
  ExpectNear(lane.BezierPoints[1]->node().position(), {300, 3, 0});
  // Snapping leaves the point cache alone as well.
  EXPECT_EQ(lane.CachedPoints, cached);

  // The order matters: the start, then the end, then the control points from last to first.
  std::vector<std::string> lines;
  for (const auto& line : rt.log.Lines()) lines.push_back(line.text);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Lane 7 snapped to road surface!", "End snapped to road surface!",
                                      "Could not find any valid surfaces below Bezier 1 to snap to!",
                                      "Bezier 0 snapped to road surface!"}));
  EXPECT_TRUE(rt.log.Contains(LogLevel::Info, "Lane 7 snapped to road surface!"));
  EXPECT_TRUE(
      rt.log.Contains(LogLevel::Error, "Could not find any valid surfaces below Bezier 1 to snap to!"));
}

}  // namespace
}  // namespace pc
