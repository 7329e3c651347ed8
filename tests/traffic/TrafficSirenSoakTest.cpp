// Ten minutes of the real driving scene with the siren on all the time. The
// police car rides the lanes behind the traffic: every 20 s it pulls up 10 m
// behind a vehicle (one standing still where there is one) and follows it along
// its lanes. No vehicle stands still for long while its way on is free (with
// nothing but the siren behind it).

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "RouteDriver.h"
#include "platform/core/Random.h"
#include "platform/physics/Rigidbody.h"
#include "scene/GamePlayFixture.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {
namespace {

// The longest standstill of any vehicle whose way on is free: mid-lane, nothing
// in the stretch ahead (no vehicle, no player); at a lane end, every following
// lane would take it. Vehicles off their rails and at dead ends do not count.
struct FreeStandstillWatch {
  std::vector<double> since;  // < 0 while moving or held
  double longest = 0.0;
  std::string where;
  // Times a vehicle began to make way for the siren.
  int yieldings = 0;
  std::vector<bool> wasYielding;

  static bool WayOnIsFree(TrafficLaneManager& traffic, TrafficLaneData& lane, const AIVehicleLaneData& rec) {
    if (rec.VehicleProgress < 1.0f)
      return traffic.IsVehicleInProgress(lane, rec.VehicleProgress, rec.CalculationMode, 1.0f) ==
             BlockageType::None;
    if (lane.JointLanes.empty()) return false;
    for (const JointLaneData& joint : lane.JointLanes) {
      TrafficLaneData* next = traffic.GetLane(joint);
      if (!next || !traffic.CanJoinLane(*next, rec, 0.0f, true)) return false;
    }
    return true;
  }

  void Observe(TrafficLaneManager& traffic, double now) {
    since.resize(traffic.CarObjects.size(), -1.0);
    wasYielding.resize(traffic.CarObjects.size(), false);
    auto& roads = traffic.ActiveMapTrafficData->RoadData;
    for (size_t r = 0; r < roads.size(); ++r)
      for (size_t l = 0; l < roads[r].Lanes.size(); ++l) {
        TrafficLaneData& lane = roads[r].Lanes[l];
        for (const AIVehicleLaneData& rec : lane.ActiveAIVehicles) {
          const size_t id = static_cast<size_t>(rec.VehicleID);
          const VehicleTrafficData& car = traffic.CarObjects[id];
          const bool yielding = rec.LastBlockageReason == BlockageType::PlayerSiren;
          if (yielding && !wasYielding[id]) ++yieldings;
          wasYielding[id] = yielding;
          if (rec.VehicleSpeed > 0.0f || !car.IsOnRoad || !WayOnIsFree(traffic, lane, rec)) {
            since[id] = -1.0;
            continue;
          }
          if (since[id] < 0.0) since[id] = now;
          const double stood = now - since[id];
          if (stood > longest) {
            longest = stood;
            char text[160];
            std::snprintf(text, sizeof text, "vehicle %zu on road %zu%s lane %zu at %.2f", id, r,
                          roads[r].IntersectionID >= 0 ? " (intersection)" : "", l, rec.VehicleProgress);
            where = text;
          }
        }
      }
  }
};

// Where the police car pulls up: 10 m behind a vehicle on its lane, facing
// along it. Vehicles standing still mid-lane or at a lane end come first; the
// n-th pull-up takes the n-th candidate, round the list. False when no vehicle
// has the room behind it.
bool PullUpPlace(TrafficLaneManager& traffic, int n, Vector3& position, Vector3& forward) {
  constexpr float kBehind = 10.0f;
  struct Candidate {
    Vector3 at;
    Vector3 forward;
  };
  std::vector<Candidate> stopped, moving;
  for (TrafficRoadData& road : traffic.ActiveMapTrafficData->RoadData) {
    if (road.IntersectionID >= 0) continue;
    for (TrafficLaneData& lane : road.Lanes) {
      if (!lane.Bezier) continue;
      const float length = lane.Bezier->GetLength(TrafficLaneManager::kLengthAccuracy, false);
      for (const AIVehicleLaneData& rec : lane.ActiveAIVehicles) {
        if (!traffic.CarObjects[static_cast<size_t>(rec.VehicleID)].IsOnRoad) continue;
        const float back = rec.VehicleProgress - kBehind / length;
        if (length < 20.0f || back < 0.0f) continue;
        const Vector3 d = lane.Bezier->GetDirection(back) * Vector3::forward();
        Candidate c{lane.Bezier->GetPosition(back, true), Vector3{d.x, 0.0f, d.z}.normalized()};
        (rec.VehicleSpeed <= 0.0f ? stopped : moving).push_back(c);
      }
    }
  }
  const std::vector<Candidate>& from = stopped.empty() ? moving : stopped;
  if (from.empty()) return false;
  const Candidate& c = from[static_cast<size_t>(n) % from.size()];
  position = c.at;
  forward = c.forward;
  return true;
}

class TrafficSirenSoakTest : public test::GamePlayFixture {};

TEST_F(TrafficSirenSoakTest, WithTheSirenOnForTenMinutesNoVehicleStandsStillLongWithItsWayFree) {
  Random::Seed(20261224);
  Start();
  TrafficLaneManager* traffic = TrafficLaneManager::Instance.get();
  ASSERT_NE(traffic, nullptr);
  ASSERT_NE(traffic->ActiveMapTrafficData, nullptr) << "the city's traffic network did not load";
  ASSERT_TRUE(traffic->IsPlayerSirenOn && traffic->IsPlayerSirenOn()) << "the siren is on from the start";
  ASSERT_NE(car(), nullptr);
  Rigidbody* body = car()->GetComponent<Rigidbody>();
  ASSERT_NE(body, nullptr);

  FreeStandstillWatch watch;
  constexpr int kFrames = 30000;      // 10 minutes at 50 frames a second
  constexpr int kPullUpEvery = 1000;  // 20 s
  int sirenOffFrames = 0;
  int pullUps = 0;
  int lanesDriven = 0;
  std::unique_ptr<test::RouteDriver> route;
  for (int frame = 0; frame < kFrames; ++frame) {
    Vector3 at, forward;
    if (frame % kPullUpEvery == 0 && PullUpPlace(*traffic, pullUps, at, forward)) {
      if (route) lanesDriven += route->lanesDriven;
      route = std::make_unique<test::RouteDriver>(*traffic, at, forward);
      ++pullUps;
    }
    if (route && route->valid()) route->Drive(*body, test::HeadlessRuntime::kDt);
    rt.Frames(1);
    if (!traffic->IsPlayerSirenOn()) ++sirenOffFrames;
    watch.Observe(*traffic, Time::time());
  }
  if (route) lanesDriven += route->lanesDriven;
  EXPECT_EQ(sirenOffFrames, 0);
  EXPECT_EQ(pullUps, kFrames / kPullUpEvery);
  EXPECT_GT(lanesDriven, 20);
  EXPECT_GE(watch.yieldings, 10) << "the drive seldom brought the siren up behind a vehicle";
  std::printf(
      "[ siren    ] 600 s, siren on: longest standstill with the way on free %.2f s (%s); made way "
      "%d times; %d pull-ups, %d lanes driven\n",
      watch.longest, watch.where.empty() ? "none" : watch.where.c_str(), watch.yieldings, pullUps,
      lanesDriven);
  EXPECT_LT(watch.longest, 4.0) << watch.where;
}

}  // namespace
}  // namespace pc
