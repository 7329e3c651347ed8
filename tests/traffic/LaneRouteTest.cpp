#include <cmath>
#include <random>
#include <vector>

#include "TrafficFixture.h"
#include "traffic/LaneRoute.h"

namespace pc {
namespace {

using test::LaneSpec;
using test::RoadSpec;

// A 100 m by 50 m loop of one-lane roads (0 north, 2 east, 3 south, 4 west),
// with a dead end (road 1) branching off straight ahead where road 0 ends.
std::vector<RoadSpec> LoopWithADeadEnd() {
  return {
      {{{{0, 0, 0}, {0, 0, 100}, {{1, 0}, {2, 0}}}}}, {{{{0, 0, 100}, {0, 0, 150}, {}}}},
      {{{{0, 0, 100}, {50, 0, 100}, {{3, 0}}}}},      {{{{50, 0, 100}, {50, 0, 0}, {{4, 0}}}}},
      {{{{50, 0, 0}, {0, 0, 0}, {{0, 0}}}}},
  };
}

class LaneRouteTest : public test::TrafficTest {
 protected:
  const MapTrafficData* Network() const { return manager->ActiveMapTrafficData; }

  static std::vector<LaneRoute::LaneId> LanesOf(const LaneRoute& route) {
    std::vector<LaneRoute::LaneId> lanes;
    for (const LaneRoute::Point& p : route.points())
      if (lanes.empty() || !(lanes.back() == p.lane)) lanes.push_back(p.lane);
    return lanes;
  }
};

TEST_F(LaneRouteTest, ItStartsOnTheLaneTheCarFacesAndGoesRoundTheLoopPastTheDeadEnd) {
  Build(LoopWithADeadEnd());
  std::mt19937 rng(3);
  LaneRoute route(rng);
  // Beside the start of the west-running road 4 and of road 0: facing north picks road 0.
  ASSERT_TRUE(route.Find(Network(), {1.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(route.currentLane(), (LaneRoute::LaneId{0, 0}));
  EXPECT_NEAR(route.points().front().position.z, 10.0f, 1.0f);
  EXPECT_FALSE(route.ends());

  // About 150 m planned, points at most 2 m apart along the route, never into the dead end.
  EXPECT_GE(route.points().back().distance, 150.0f);
  for (size_t i = 1; i < route.points().size(); ++i) {
    const LaneRoute::Point& a = route.points()[i - 1];
    const LaneRoute::Point& b = route.points()[i];
    EXPECT_NEAR(b.distance - a.distance, Vector3::Distance(a.position, b.position), 1e-3f);
    EXPECT_LE(b.distance - a.distance, 2.0f + 1e-3f);
    EXPECT_NE(b.lane.road, 1);
  }
  const std::vector<LaneRoute::LaneId> lanes = LanesOf(route);
  ASSERT_GE(lanes.size(), 3u);
  EXPECT_EQ(lanes[1], (LaneRoute::LaneId{2, 0}));
  EXPECT_EQ(lanes[2], (LaneRoute::LaneId{3, 0}));

  // Driving along it: points far behind go, new ones come, the lane follows the car.
  const float firstEnd = route.points().back().distance;
  route.SetProgress(120.0f);
  route.Extend(Network());
  EXPECT_EQ(route.currentLane(), (LaneRoute::LaneId{2, 0}));
  EXPECT_FLOAT_EQ(route.coveredDistance(), 120.0f);
  EXPECT_GE(route.points()[1].distance, 120.0f - 30.0f);
  EXPECT_GT(route.points().back().distance, firstEnd);
  EXPECT_NEAR(std::fabs(route.HeadingAt(120.0f)), Mathf::PI / 2.0f, 1e-3f);  // east
  // Backing up covers nothing new.
  route.SetProgress(110.0f);
  EXPECT_FLOAT_EQ(route.coveredDistance(), 120.0f);

  // The car beside the route: progress along it and the distance off it.
  route.TrackProgress(route.PointAt(125.0f) + Vector3{0.0f, 0.0f, 1.5f});
  EXPECT_NEAR(route.progress(), 125.0f, 1e-2f);
  EXPECT_NEAR(route.crossTrack(), 1.5f, 1e-2f);
}

TEST_F(LaneRouteTest, TheSameSeedTakesTheSameWayAndOnlyADeadEndLeftEndsTheRoute) {
  Build({
      {{{{0, 0, 0}, {0, 0, 40}, {{1, 0}, {2, 0}}}}},
      {{{{0, 0, 40}, {20, 0, 40}, {}}}},
      {{{{0, 0, 40}, {-20, 0, 40}, {}}}},
  });
  std::vector<LaneRoute::LaneId> first;
  for (int run = 0; run < 2; ++run) {
    std::mt19937 rng(11);
    LaneRoute route(rng);
    ASSERT_TRUE(route.Find(Network(), {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}));
    // Both ways lead into dead ends: one of them is taken, and the route ends there.
    EXPECT_TRUE(route.ends());
    const std::vector<LaneRoute::LaneId> lanes = LanesOf(route);
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_NEAR(route.points().back().distance, 60.0f, 0.5f);
    EXPECT_EQ(route.PointAt(1000.0f), route.points().back().position);
    EXPECT_EQ(route.PointAt(-5.0f), route.points().front().position);
    if (run == 0)
      first = lanes;
    else
      EXPECT_TRUE(lanes == first);
  }
}

TEST_F(LaneRouteTest, WithoutANetworkThereIsNoRoute) {
  Build(LoopWithADeadEnd());
  std::mt19937 rng(1);
  LaneRoute route(rng);
  EXPECT_FALSE(route.Find(nullptr, Vector3::zero(), Vector3::forward()));
  EXPECT_TRUE(route.empty());
  EXPECT_FALSE(route.currentLane().valid());
  EXPECT_EQ(route.PointAt(10.0f), Vector3::zero());
  route.Extend(nullptr);
  route.TrackProgress(Vector3::zero());
  EXPECT_TRUE(route.empty());
}

}  // namespace
}  // namespace pc
