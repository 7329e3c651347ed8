/*
 * Builds a lane network from baked map data while a scene loads, then compares each resulting road
 * and lane with its baked source. The lanes wake during loading and refresh their points from
 * their nodes, so the comparison also shows that the builder placed those nodes correctly. Roads
 * and lanes are matched by index, which is also how joint lanes refer to one another.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "SmallTrafficMap.h"
#include "traffic/LaneNetworkBuilder.h"

namespace pc {
namespace {

TEST(LaneNetworkBuilderTest, LanesWakeWithTheMapsCachedDataAndTheirNodesInPlace) {
  test::HeadlessRuntime rt;
  const BakedTrafficMap traffic = test::SmallTrafficMap();
  MapTrafficData network;
  // Building inside the load callback gives the lanes their nodes and fields before they wake. The
  // network is declared outside it because the checks run after loading.
  rt.Load("City", [&](Scene& s) {
    SceneObject& root = s.CreateObject("Traffic");
    network = LaneNetworkBuilder::Build(s, traffic, &root.node());
  });
  const auto& baked = traffic.RoadData;
  ASSERT_EQ(network.RoadCount, 2);
  // The loop below indexes the network by baked road number, so a wrong size has to stop the test
  // here.
  ASSERT_EQ(network.RoadData.size(), 2u);
  for (size_t r = 0; r < baked.size(); ++r) {
    const TrafficRoadData& road = network.RoadData[r];
    EXPECT_EQ(road.RoadObj->name(), baked[r].name);
    EXPECT_EQ(road.IntersectionID, baked[r].IntersectionID);
    EXPECT_EQ(road.LaneCount, static_cast<int32_t>(road.Lanes.size()));
    for (size_t l = 0; l < road.Lanes.size(); ++l) {
      SCOPED_TRACE(baked[r].Lanes[l].name);
      const TrafficLaneData& lane = road.Lanes[l];
      const BakedLane& want = baked[r].Lanes[l];
      ASSERT_TRUE(lane.Bezier);
      const LaneBezierHandler& curve = *lane.Bezier;
      // The curve refreshed its cache from its nodes when it woke: the same points, bit for bit.
      EXPECT_EQ(curve.CachedPoints, want.CachedPoints);
      // Waking refreshes only the points; length and orientations must come through exactly as
      // baked.
      EXPECT_EQ(curve.CachedLength, want.CachedLength);
      EXPECT_EQ(curve.CachedDir, want.CachedDir);
      EXPECT_TRUE(curve.IsStartPoint);
      EXPECT_EQ(static_cast<int>(curve.BezierPoints.size()), want.ControlPointCount);
      for (size_t i = 0; i < curve.BezierPoints.size(); ++i) {
        EXPECT_EQ(curve.BezierPoints[i]->name(), "Bezier " + std::to_string(i));
        EXPECT_EQ(curve.BezierPoints[i]->node().parent(), &curve.node());
      }
      // The lane record and the curve have to name the same start and end objects, since both give
      // access to them.
      EXPECT_EQ(lane.StartLane.get(), &curve.owner());
      EXPECT_EQ(lane.EndLane.get(), curve.EndPoint.get());
      EXPECT_EQ(lane.RoadID, static_cast<int32_t>(r));
      EXPECT_EQ(lane.WaitForClearIntersection, want.WaitForClearIntersection);
      EXPECT_EQ(lane.DontWaitForThisLane, want.DontWaitForThisLane);
      EXPECT_EQ(curve.IsIntersection, want.IsIntersection);
      EXPECT_EQ(lane.JointLanes, want.JointLanes);
      EXPECT_EQ(lane.JointLaneCount, static_cast<int32_t>(want.JointLanes.size()));
      ASSERT_EQ(curve.JointLanes.size(), lane.JointLanes.size());
      for (size_t j = 0; j < lane.JointLanes.size(); ++j) {
        // A joint is a pair of road and lane indices. The curve holds the same link already
        // resolved to the start object of that lane, so {1, 0} must lead to the first lane of the
        // second road.
        const JointLaneData& joint = lane.JointLanes[j];
        const auto& next =
            network.RoadData[static_cast<size_t>(joint.RoadID)].Lanes[static_cast<size_t>(joint.LaneID)];
        EXPECT_EQ(curve.JointLanes[j].get(), next.StartLane.get());
      }
      EXPECT_EQ(lane.TotalActiveAIVehicles, 0);
      EXPECT_TRUE(lane.ActiveAIVehicles.empty());
    }
  }
  // A curved lane answers from its baked cache.
  EXPECT_EQ(network.RoadData[1].Lanes[1].Bezier->GetLength(10, false), 123.456f);
}

}  // namespace
}  // namespace pc
