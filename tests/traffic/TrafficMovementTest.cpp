// Lane following and blockage: spacing, the player in the lane, the horn,
// lane ends, closed roads, intersections, dead ends and knocked-off vehicles.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TrafficFixture.h"

namespace pc {
namespace {

using test::LaneSpec;
using test::RoadSpec;

// One lane, 1 km along +z from the origin.
const std::vector<RoadSpec> kLongLane = {{{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1000.0f}}}}};

class TrafficMovementTest : public test::TrafficTest {
 protected:
  float Speed(int id) { return Record(id).VehicleSpeed; }
  float Progress(int id) { return Record(id).VehicleProgress; }
  // Honk times of the vehicle named `name`.
  std::vector<double> Honks(const std::string& name) {
    std::vector<double> times;
    for (const AudioPlayRecord& play : audio->history())
      if (play.source == name && play.clip == "Horn") times.push_back(play.time);
    return times;
  }
};

// Lane 0/0 (100 m) ends in road 1, which can be closed; road 1 is 200 m long.
std::vector<RoadSpec> LaneIntoRoad(int intersection = -1) {
  return {{{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 100.0f}, {JointLaneData(1, 0)}}}},
          {{{{0.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 300.0f}, {}}}, intersection}};
}

TEST_F(TrafficMovementTest, AVehicleStopsWithinSpacingAndIsAtFullSpeedOneSecondAfterTheWayClears) {
  Build(LaneIntoRoad());
  manager->CloseRoad(1);
  const int front = Spawn(0, 0, 0.95f);
  const int rear = Spawn(0, 0, 0.5f);
  PlacePlayer({-30.0f, 0.0f, 90.0f});
  ASSERT_GE(FramesUntil([&] { return Speed(rear) == 0.0f && Progress(rear) > 0.8f; }), 0);
  rt.Frames(30);
  EXPECT_EQ(WhereIs(front), "0/0");
  EXPECT_FLOAT_EQ(Progress(front), 1.0f);
  EXPECT_EQ(Speed(rear), 0.0f);
  // Stopped with the front vehicle strictly within one spacing ahead.
  EXPECT_GT(Progress(rear), 0.9f);
  EXPECT_LT(Progress(rear), 1.0f);
  EXPECT_EQ(Record(rear).LastBlockageReason, BlockageType::AI);

  manager->ResetAllClosedRoads();
  ASSERT_GE(FramesUntil([&] { return Speed(rear) > 0.0f; }), 0);
  EXPECT_EQ(WhereIs(front), "1/0");
  rt.Frames(24);
  EXPECT_NEAR(Speed(rear), 0.5f, 0.03f);
  rt.Frames(25);
  EXPECT_GE(Speed(rear), 0.9999f);
  EXPECT_LE(Speed(rear), 1.0f + kDt);
}

TEST_F(TrafficMovementTest, ThePlayerStopsAMode0VehicleOnlyWithinLaneWidthAndTheWindow) {
  struct Case {
    Vector3 offset;  // from the vehicle's lane point
    bool stops;
  };
  const Case cases[] = {
      {{0.0f, 0.0f, 5.0f}, true},   {{1.9f, 0.0f, 5.0f}, true},   {{-1.9f, 0.0f, 5.0f}, true},
      {{2.5f, 0.0f, 5.0f}, false},  {{-2.5f, 0.0f, 5.0f}, false}, {{0.0f, 0.0f, -5.0f}, false},
      {{0.0f, 0.0f, 15.0f}, false},
  };
  for (const Case& c : cases) {
    Build(kLongLane);
    const int id = Spawn(0, 0, 0.49f);
    PlacePlayer(Vector3{0.0f, 0.0f, 490.0f} + c.offset);
    rt.Frames(3);
    EXPECT_EQ(Record(id).CalculationMode, 0);
    EXPECT_EQ(Speed(id) == 0.0f, c.stops) << c.offset;
    EXPECT_EQ(Record(id).LastBlockageReason, c.stops ? BlockageType::Player : BlockageType::None) << c.offset;
  }
}

// The front vehicle waits for the player and honks; the one queued behind it is
// blocked "by the player" too. Only modes 0 and 1 honk.
TEST_F(TrafficMovementTest, VehiclesHonkAtThePlayerDownAQueueInModes0And1Only) {
  struct Case {
    float spacing;
    float gap;  // from the front vehicle back to the second one [m]
    int secondMode;
    bool secondHonks;
  };
  const Case cases[] = {{10.0f, 8.0f, 0, true},
                        {40.0f, 30.0f, 1, true},
                        {200.0f, 150.0f, 2, false},
                        {300.0f, 250.0f, 3, false}};
  for (const Case& c : cases) {
    Build(kLongLane, [&](TrafficLaneManager& m) { m.DistanceBetweenVehicles = c.spacing; });
    const int front = Spawn(0, 0, 0.49f);
    const int second = Spawn(0, 0, 0.49f - c.gap / 1000.0f);
    Car(front).VehicleObj->SetName("Front");
    Car(second).VehicleObj->SetName("Second");
    PlacePlayer({0.0f, 0.0f, 500.0f});
    rt.Seconds(12.0f);
    EXPECT_EQ(Record(second).CalculationMode, c.secondMode) << c.gap;
    EXPECT_EQ(Record(front).LastBlockageReason, BlockageType::Player);
    EXPECT_EQ(Record(second).LastBlockageReason, BlockageType::Player) << c.gap;
    EXPECT_EQ(Speed(second), 0.0f);

    const std::vector<double> front_ = Honks("Front");
    ASSERT_GE(front_.size(), 2u);
    for (size_t i = 1; i < front_.size(); ++i) {
      EXPECT_GE(front_[i] - front_[i - 1], 1.0 - 1e-6);
      EXPECT_LE(front_[i] - front_[i - 1], 5.0 + 2 * kDt);
    }
    EXPECT_EQ(!Honks("Second").empty(), c.secondHonks) << c.gap;
  }
}

// Lane 0/0 ends in two lanes: road 1 (free) and road 2, whose start holds a
// vehicle that waits there for the player. The player is far from the lane's
// end, so the vehicle there is in mode 3 and looks only at its own lane.
TEST_F(TrafficMovementTest, AVehicleWaitsAtALaneEndWhileAnyFollowingLaneIsOccupied) {
  Build({{{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 100.0f}, {JointLaneData(1, 0), JointLaneData(2, 0)}}}},
         {{{{0.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 300.0f}}}},
         {{{{500.0f, 0.0f, 0.0f}, {500.0f, 0.0f, 200.0f}}}}});
  const int waiting = Spawn(0, 0, 0.9f);
  const int blocker = Spawn(2, 0, 0.04f);
  PlacePlayer({500.0f, 0.0f, 14.0f});
  rt.Seconds(3.0f);
  EXPECT_EQ(Speed(blocker), 0.0f);
  EXPECT_EQ(WhereIs(waiting), "0/0");
  EXPECT_FLOAT_EQ(Progress(waiting), 1.0f);
  EXPECT_EQ(Speed(waiting), 0.0f);

  PlacePlayer(kFarAway);
  ASSERT_GE(FramesUntil([&] { return WhereIs(waiting) != "0/0"; }, 500), 0);
  EXPECT_TRUE(WhereIs(waiting) == "1/0" || WhereIs(waiting) == "2/0") << WhereIs(waiting);
  EXPECT_LT(Progress(waiting), 0.01f);
}

TEST_F(TrafficMovementTest, NoVehicleEntersAClosedRoadAndVehiclesOnItDriveOn) {
  struct Case {
    const char* name;
    int intersection;
    std::function<void(TrafficLaneManager&)> close;
  };
  const Case cases[] = {{"road", -1, [](TrafficLaneManager& m) { m.CloseRoad(1); }},
                        {"intersection", 6, [](TrafficLaneManager& m) { m.CloseIntersection(6); }}};
  for (const Case& c : cases) {
    Build(LaneIntoRoad(c.intersection));
    c.close(*manager);
    const int waiting = Spawn(0, 0, 0.8f);
    int inside = -1;
    if (c.intersection < 0) inside = Spawn(1, 0, 0.1f);
    rt.Seconds(5.0f);
    EXPECT_EQ(WhereIs(waiting), "0/0") << c.name;
    EXPECT_FLOAT_EQ(Progress(waiting), 1.0f) << c.name;
    if (inside >= 0) {
      EXPECT_GT(Progress(inside), 0.4f) << c.name;
    }
  }
}

// Intersection road 1: lane 0 waits for a clear intersection, lane 1 is plain,
// lane 2 never waits. Occupancy is set by hand; the join rules read only it.
TEST_F(TrafficMovementTest, IntersectionJoinRules) {
  Build({{{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 100.0f}}}},
         {{{{0.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 120.0f}, {}, true, false},
           {{10.0f, 0.0f, 100.0f}, {10.0f, 0.0f, 120.0f}},
           {{20.0f, 0.0f, 100.0f}, {20.0f, 0.0f, 120.0f}, {}, false, true}},
          0}});
  const AIVehicleLaneData asking(0, 1.0f, 1.0f, 0);
  struct Case {
    int join;
    std::vector<int> occupied;
    bool accepted;
  };
  const Case cases[] = {
      {0, {}, true},   {0, {1}, false}, {0, {2}, true}, {0, {0}, true}, {0, {1, 2}, false}, {1, {}, true},
      {1, {0}, false}, {1, {2}, true},  {1, {1}, true}, {2, {0}, true}, {2, {0, 1}, true},
  };
  for (const Case& c : cases) {
    for (int l = 0; l < 3; ++l) Lane(1, l).TotalActiveAIVehicles = 0;
    for (int l : c.occupied) Lane(1, l).TotalActiveAIVehicles = 1;
    std::string occupied;
    for (int l : c.occupied) occupied += std::to_string(l) + " ";
    EXPECT_EQ(manager->CanJoinLane(Lane(1, c.join), asking, 0.05f, true), c.accepted)
        << "join " << c.join << " with occupied " << occupied;
  }
  for (int l = 0; l < 3; ++l) Lane(1, l).TotalActiveAIVehicles = 0;
  manager->CloseIntersection(0);
  EXPECT_FALSE(manager->CanJoinLane(Lane(1, 2), asking, 0.05f, true));
}

// Two approaches cross one intersection road: the one into the flagged lane
// and the one into the plain lane never share it.
TEST_F(TrafficMovementTest, WaitForClearIntersectionKeepsTheCrossingLanesApart) {
  Build({{{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 100.0f}, {JointLaneData(2, 0)}}}},
         {{{{-100.0f, 0.0f, 110.0f}, {0.0f, 0.0f, 110.0f}, {JointLaneData(2, 1)}}}},
         {{{{0.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 120.0f}, {JointLaneData(3, 0)}, true, false},
           {{0.0f, 0.0f, 110.0f}, {20.0f, 0.0f, 110.0f}, {JointLaneData(3, 0)}}},
          0},
         {{{{0.0f, 0.0f, 200.0f}, {0.0f, 0.0f, 900.0f}}}}});
  std::vector<int> vehicles;
  for (int i = 0; i < 3; ++i) {
    vehicles.push_back(Spawn(0, 0, 0.1f + 0.3f * i));
    vehicles.push_back(Spawn(1, 0, 0.15f + 0.3f * i));
  }
  int shared = 0;
  int flaggedUsed = 0;
  int plainUsed = 0;
  for (int f = 0; f < 1500; ++f) {
    rt.Frames(1);
    const int flagged = Lane(2, 0).TotalActiveAIVehicles;
    const int plain = Lane(2, 1).TotalActiveAIVehicles;
    if (flagged > 0 && plain > 0) ++shared;
    flaggedUsed += flagged > 0;
    plainUsed += plain > 0;
  }
  EXPECT_EQ(shared, 0);
  EXPECT_GT(flaggedUsed, 0);
  EXPECT_GT(plainUsed, 0);
  EXPECT_EQ(Lane(3, 0).TotalActiveAIVehicles, 6);
}

TEST_F(TrafficMovementTest, ADeadEndCollectsItsVehiclesEachStoppedForGood) {
  Build({{{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 100.0f}}}}});
  const int front = Spawn(0, 0, 0.6f);
  const int rear = Spawn(0, 0, 0.2f);
  rt.Seconds(15.0f);
  EXPECT_FLOAT_EQ(Progress(front), 1.0f);
  EXPECT_EQ(Speed(front), 0.0f);
  EXPECT_EQ(Speed(rear), 0.0f);
  EXPECT_GT(Progress(rear), 0.9f);
  const float rearAt = Progress(rear);
  rt.Seconds(30.0f);
  EXPECT_FLOAT_EQ(Progress(front), 1.0f);
  EXPECT_FLOAT_EQ(Progress(rear), rearAt);
  EXPECT_EQ(WhereIs(front), "0/0");
}

// The front vehicle is knocked off its rails; its lane record stays where it was.
TEST_F(TrafficMovementTest, StopForOffRoadCarsDecidesWhetherAKnockedOffRecordBlocks) {
  for (bool stopForOffRoad : {true, false}) {
    Build(kLongLane, [&](TrafficLaneManager& m) {
      m.TrafficActionWhenHit = ActionWhenHit::StopBecomePhysical;
      m.StopForOffRoadCars = stopForOffRoad;
    });
    const int knocked = Spawn(0, 0, 0.5f);
    const int rear = Spawn(0, 0, 0.44f);
    PlacePlayer({-20.0f, 0.0f, 480.0f});
    rt.Seconds(1.0f);
    Record(rear).VehicleProgress = 0.44f;
    auto* handler = dynamic_cast<AICarHandler*>(Car(knocked).CarHandler.get());
    ASSERT_NE(handler, nullptr);
    handler->DebugBringOffRoad();
    ASSERT_FALSE(Car(knocked).IsOnRoad);
    // Out of the way, so the rear vehicle never touches its body.
    Car(knocked).VehicleObj->node().SetPosition(CarPosition(knocked) + Vector3{30.0f, 0.0f, 0.0f});
    const float knockedAt = Progress(knocked);
    rt.Seconds(6.0f);
    EXPECT_FLOAT_EQ(Progress(knocked), knockedAt);
    if (stopForOffRoad) {
      EXPECT_EQ(Speed(rear), 0.0f);
      EXPECT_LT(Progress(rear), knockedAt);
      EXPECT_GT(Progress(rear), knockedAt - 0.011f);
    } else {
      EXPECT_GT(Progress(rear), knockedAt);
    }
  }
}

TEST_F(TrafficMovementTest, AKnockedOffVehicleReturnsToItsRailsOnceThePlayerIsFar) {
  Build(kLongLane, [](TrafficLaneManager& m) { m.TrafficActionWhenHit = ActionWhenHit::StopBecomePhysical; });
  const int id = Spawn(0, 0, 0.5f);
  PlacePlayer({-20.0f, 0.0f, 500.0f});
  rt.Seconds(1.0f);
  dynamic_cast<AICarHandler*>(Car(id).CarHandler.get())->DebugBringOffRoad();
  const float at = Progress(id);
  rt.Seconds(2.0f);
  EXPECT_FALSE(Car(id).IsOnRoad);
  EXPECT_FALSE(Car(id).VehicleRigidbody->isKinematic());
  EXPECT_FLOAT_EQ(Progress(id), at);

  PlacePlayer(kFarAway);
  ASSERT_GE(FramesUntil([&] { return Car(id).IsOnRoad; }, 400), 0);
  EXPECT_TRUE(Car(id).VehicleRigidbody->isKinematic());
  EXPECT_FALSE(Car(id).VehicleRigidbody->useGravity());
  rt.Seconds(2.0f);
  EXPECT_GT(Progress(id), at);
  // Back near the player it is placed on its lane again.
  PlacePlayer({-20.0f, 0.0f, Progress(id) * 1000.0f});
  ASSERT_GE(FramesUntil([&] { return Record(id).CalculationMode <= 2; }, 60), 0);
  EXPECT_NEAR(CarPosition(id).x, 0.0f, 1e-3f);
  EXPECT_NEAR(CarPosition(id).z, Progress(id) * 1000.0f, 0.5f);
}

TEST_F(TrafficMovementTest, AFarRecordAdvancesAndChangesLanesWhileItsVehicleIsParked) {
  Build(LaneIntoRoad());
  const int id = Spawn(0, 0, 0.5f);
  rt.Frames(1);
  ASSERT_EQ(Record(id).CalculationMode, 3);
  rt.Seconds(5.0f);
  EXPECT_EQ(WhereIs(id), "1/0");
  EXPECT_GT(Progress(id), 0.0f);
  EXPECT_EQ(CarPosition(id), manager->DespawnCarPosition);
}

}  // namespace
}  // namespace pc
