// Ten minutes of the real driving scene, headless at a fixed step: the city's
// traffic starts with its 50 vehicles and keeps its invariants after every
// frame while the player drives a fixed route along the lanes, siren on.
// About ten seconds in an optimised build.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "RouteDriver.h"
#include "platform/physics/Rigidbody.h"
#include "scene/GamePlayFixture.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {
namespace {

// How long each vehicle has stood still, and its longest stop with the place.
struct StopWatch {
  // One unbroken stop: its length, the place and blocker as last seen during it, and whether its
  // lane has no joints.
  struct Stop {
    double seconds = 0.0;
    std::string where;
    bool deadEnd = false;
  };
  std::vector<double> since;  // < 0 while moving
  // Both vectors are indexed by VehicleID. An entry here is replaced only by a longer stop, so it
  // holds the vehicle's worst one of the whole run.
  std::vector<Stop> longest;

  // Call once after each frame with a clock in seconds that never runs backwards. It walks the
  // lane records, because speed and blockage reason are kept there, not in CarObjects.
  void Observe(TrafficLaneManager& traffic, double now) {
    // Growing keeps the running stops; new vehicles start at -1, which counts as moving.
    since.resize(traffic.CarObjects.size(), -1.0);
    longest.resize(traffic.CarObjects.size());
    auto& roads = traffic.ActiveMapTrafficData->RoadData;
    for (size_t r = 0; r < roads.size(); ++r)
      for (size_t l = 0; l < roads[r].Lanes.size(); ++l) {
        const TrafficLaneData& lane = roads[r].Lanes[l];
        for (const AIVehicleLaneData& rec : lane.ActiveAIVehicles) {
          const size_t id = static_cast<size_t>(rec.VehicleID);
          // Any speed above zero ends the stop, so a vehicle that creeps forward starts again from
          // nothing.
          if (rec.VehicleSpeed > 0.0f) {
            since[id] = -1.0;
            continue;
          }
          // The first still frame only sets the start. With 0.02 s frames, a vehicle first seen
          // still at 12.00 has stopped for 0.04 s at 12.04.
          if (since[id] < 0.0) since[id] = now;
          const double stopped = now - since[id];
          // While a record stop goes on, this holds every frame, so the text ends up describing
          // its last frame.
          if (stopped > longest[id].seconds) {
            const bool deadEnd = lane.JointLanes.empty();
            char where[160];
            std::snprintf(where, sizeof where, "road %zu%s lane %zu at %.2f, blocked by %s%s", r,
                          roads[r].IntersectionID >= 0 ? " (intersection)" : "", l, rec.VehicleProgress,
                          Reason(rec.LastBlockageReason),
                          traffic.CarObjects[id].IsOnRoad ? "" : ", off its rails");
            longest[id] = {stopped, where, deadEnd};
          }
        }
      }
  }
  // Completes the phrase "blocked by" in the place text; every other blockage value falls to the
  // default.
  static const char* Reason(BlockageType r) {
    switch (r) {
      case BlockageType::Player:
        return "the player";
      case BlockageType::AI:
        return "a vehicle";
      case BlockageType::PlayerSiren:
        return "the siren";
      default:
        return "nothing (waiting to join)";
    }
  }
};

class TrafficGamePlaySoakTest : public test::GamePlayFixture {
 protected:
  // The flag is static and outlives the fixture, so the destructor clears it for later tests, even
  // after a failed ASSERT.
  TrafficGamePlaySoakTest() { TrafficLaneManager::ValidateEveryFrame = true; }
  ~TrafficGamePlaySoakTest() override { TrafficLaneManager::ValidateEveryFrame = false; }
};

TEST_F(TrafficGamePlaySoakTest, TenMinutesOfCityTrafficKeepItsInvariantsAndNothingStaysStuck) {
  Start();
  TrafficLaneManager* traffic = TrafficLaneManager::Instance.get();
  ASSERT_NE(traffic, nullptr);
  ASSERT_NE(traffic->ActiveMapTrafficData, nullptr) << "the city's traffic network did not load";
  EXPECT_EQ(traffic->TotalAIVehicles, 50) << "spawned in the first frame";
  EXPECT_EQ(traffic->CarObjects.size(), 50u);
  ASSERT_NE(car(), nullptr);
  Rigidbody* body = car()->GetComponent<Rigidbody>();
  ASSERT_NE(body, nullptr);
  test::RouteDriver route(*traffic, body->node().position(), body->node().forward());
  ASSERT_TRUE(route.valid());

  StopWatch watch;
  constexpr int kFrames = 30000;  // 10 minutes at 50 frames a second
  std::string firstFault;
  int faultyFrames = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    // The route acts before the frame; the validation and the stop watch then both read the state
    // that frame left behind.
    route.Drive(*body, test::HeadlessRuntime::kDt);
    rt.Frames(1);
    const std::string fault = traffic->ValidateTraffic();
    if (!fault.empty()) {
      // Faults are counted without ending the run, but only the first is kept, since later ones
      // may merely follow from it.
      if (firstFault.empty()) firstFault = "frame " + std::to_string(frame) + ": " + fault;
      ++faultyFrames;
    }
    watch.Observe(*traffic, Time::time());
  }
  EXPECT_EQ(faultyFrames, 0) << firstFault;
  EXPECT_FALSE(rt.log.Contains(LogLevel::Error, "Traffic invariant broken"));
  EXPECT_EQ(traffic->TotalAIVehicles, 50);
  // Guards against a pass in which the player hardly moved and so barely disturbed the traffic.
  EXPECT_GT(route.lanesDriven, 20);

  int stuck = 0;
  int over10 = 0;
  std::map<std::string, int> places;
  double longest = 0.0;
  std::string longestWhere;
  for (size_t id = 0; id < watch.longest.size(); ++id) {
    const StopWatch::Stop& s = watch.longest[id];
    // Stops over 10 s are only reported. A 75 s stop on a joined lane counts here and fails below;
    // on a dead end it is just listed.
    if (s.seconds > 10.0 && !s.deadEnd) ++over10;
    if (s.seconds > longest && !s.deadEnd) longest = s.seconds, longestWhere = s.where;
    if (s.seconds > 60.0 && !s.deadEnd) {
      ++stuck;
      ADD_FAILURE() << "vehicle " << id << " stood still for " << s.seconds << " s at " << s.where;
    }
    // The key holds the progress to two decimals and the blocker, so only vehicles with identical
    // text share a count.
    if (s.seconds > 60.0 && s.deadEnd) ++places["dead end: " + s.where];
  }
  std::printf(
      "[ soak     ] 50 vehicles, 600 s: %d ever stuck over 60 s outside dead ends; %d stopped over 10 s "
      "outside dead ends at some point; longest stop %.1f s at %s; player drove %d lanes\n",
      stuck, over10, longest, longestWhere.c_str(), route.lanesDriven);
  for (const auto& [where, count] : places) std::printf("[ soak     ] %d at %s\n", count, where.c_str());
}

}  // namespace
}  // namespace pc
