// The traffic manager's life cycle: registration, sparks, maps and closures,
// monitored nodes, spawn attempts and the paced despawn.

#include <gtest/gtest.h>

#include <vector>

#include "TrafficFixture.h"

namespace pc {
namespace {

using test::LaneSpec;
using test::RoadSpec;

// Parallel lanes heading +z, 5 m apart, 200 m long, starting at z = 0.
std::vector<RoadSpec> ParallelRoads(int count) {
  std::vector<RoadSpec> roads;
  // Road i lies at x = 5i, so a count of 4 gives lanes at x = 0, 5, 10 and 15. Each road gets a
  // single lane with two points, which is why lane 0 is the only valid lane id in the tests that
  // use this helper.
  for (int i = 0; i < count; ++i) roads.push_back({{{{5.0f * i, 0.0f, 0.0f}, {5.0f * i, 0.0f, 200.0f}}}});
  return roads;
}

class TrafficSpawningTest : public test::TrafficTest {};

// A second manager must not take over Instance, because callers such as DespawnTrigger below reach
// the traffic through it and would otherwise act on a manager that has no vehicles.
TEST_F(TrafficSpawningTest, TheFirstManagerStaysInstanceAndBuildsFiveSparks) {
  Build(ParallelRoads(1));
  SceneObject& second = rt.scene().CreateObject("SecondManager");
  TrafficLaneManager& other = second.AddComponent<TrafficLaneManager>();
  EXPECT_EQ(TrafficLaneManager::Instance.get(), manager);
  EXPECT_NE(TrafficLaneManager::Instance.get(), &other);
  ASSERT_EQ(manager->SparkPool.size(), 5u);
  for (const SparkData& spark : manager->SparkPool) {
    ASSERT_TRUE(spark.Particle);
    EXPECT_FALSE(spark.Particle->isPlaying());
  }
}

// SparkID names the slot that the next activation will use. Reading it before each call records
// the order 0, 1, 2, 3, 4, 0: after the last slot the index wraps round, and the pool never grows
// beyond five.
TEST_F(TrafficSpawningTest, SparksAreUsedInTurnAndTheSixthReusesTheFirst) {
  Build(ParallelRoads(1));
  std::vector<int> used;
  for (int i = 0; i < 6; ++i) {
    used.push_back(manager->SparkID);
    const Vector3 at{static_cast<float>(i), 1.0f, 0.0f};
    manager->ActivateSparkAt(at);
    const SparkData& spark = manager->SparkPool[static_cast<size_t>(used.back())];
    EXPECT_EQ(spark.Obj->node().position(), at);
    EXPECT_TRUE(spark.Particle->isPlaying());
  }
  EXPECT_EQ(used, (std::vector<int>{0, 1, 2, 3, 4, 0}));
  EXPECT_EQ(manager->SparkPool.size(), 5u);
}

// The list accepts duplicates, so two additions count as 2, but one removal takes out every entry
// for that node. The cached count has to follow the list in both directions.
TEST_F(TrafficSpawningTest, AddingANodeTwiceAndRemovingItOnceLeavesNoneMonitored) {
  Build(ParallelRoads(1));
  // Starting from an empty list means that the count of 2 can come only from the marker.
  manager->ClearMonitoredTransforms();
  SceneObject& marker = rt.scene().CreateObject("Marker");
  manager->AddMonitoredTransform(&marker.node());
  manager->AddMonitoredTransform(&marker.node());
  EXPECT_EQ(manager->CachedTrafficMonitoredTransformCount, 2);
  manager->RemoveMonitoredTransform(&marker.node());
  EXPECT_TRUE(manager->TrafficMonitoredTransforms.empty());
  EXPECT_EQ(manager->CachedTrafficMonitoredTransformCount, 0);
}

// Roads 1 and 2 share intersection 3, so one CloseIntersection call closes both. Road 0 is closed
// by its own id, and road 3 belongs to intersection 4 and has to stay open.
TEST_F(TrafficSpawningTest, ClosingRoadsAndIntersectionsAndOpeningThemWithTheMap) {
  std::vector<RoadSpec> roads = ParallelRoads(4);
  roads[1].intersection = 3;
  roads[2].intersection = 3;
  roads[3].intersection = 4;
  Build(roads);
  manager->CloseRoad(0);
  manager->CloseIntersection(3);
  EXPECT_TRUE(Road(0).RoadClosed);
  EXPECT_TRUE(Road(1).RoadClosed);
  EXPECT_TRUE(Road(2).RoadClosed);
  EXPECT_FALSE(Road(3).RoadClosed);
  // Activating map 0 again reopens every road, whether it was closed singly or through its
  // intersection.
  manager->SetActiveMap(0);
  for (int r = 0; r < 4; ++r) EXPECT_FALSE(Road(r).RoadClosed) << r;
}

TEST_F(TrafficSpawningTest, IdsOutsideTheirListsLogAnErrorAndChangeNothing) {
  Build(ParallelRoads(2));
  struct Case {
    const char* name;
    std::function<void(TrafficLaneManager&)> call;
    const char* error;
  };
  // Several cases use an index just past the end or beyond, such as road 2 where the valid ids are
  // 0 and 1. The messages name both the rejected id and, in some cases, the size of the list.
  const Case cases[] = {
      {"map", [](TrafficLaneManager& m) { m.SetActiveMap(3); },
       "SetActiveMap: there is no map 3 (the scene has 1 maps)"},
      {"negative map", [](TrafficLaneManager& m) { m.SetActiveMap(-2); }, "SetActiveMap: there is no map -2"},
      {"road", [](TrafficLaneManager& m) { m.CloseRoad(2); },
       "CloseRoad: there is no road 2 (the map has 2 roads)"},
      {"spawn road", [](TrafficLaneManager& m) { m.SpawnRandomTrafficVehicle(9, 0); },
       "SpawnRandomTrafficVehicle: there is no road 9"},
      {"spawn lane", [](TrafficLaneManager& m) { m.SpawnRandomTrafficVehicle(1, 4); },
       "SpawnRandomTrafficVehicle: road 1 has no lane 4 (it has 1)"},
      {"joint", [](TrafficLaneManager& m) { EXPECT_EQ(m.GetLane(JointLaneData(0, 7)), nullptr); },
       "GetLane: road 0 has no lane 7"},
  };
  // All the cases run on the same manager, so the checks after the loop show that none of the
  // refused calls changed the map, the vehicle total or a road.
  for (const Case& c : cases) {
    c.call(*manager);
    EXPECT_TRUE(rt.log.Contains(LogLevel::Error, c.error)) << c.name;
  }
  EXPECT_EQ(manager->CachedActiveMap, 0);
  EXPECT_EQ(manager->TotalAIVehicles, 0);
  EXPECT_FALSE(Road(0).RoadClosed);
  EXPECT_FALSE(Road(1).RoadClosed);
}

// This test loads its own scene instead of calling Build, so the manager has neither a map nor
// traffic data. Spawning has to log an error, while the despawn and two ordinary frames must
// simply get through.
TEST_F(TrafficSpawningTest, NothingIsSpawnedWithoutAMap) {
  rt.Load("Empty", [&](Scene& s) {
    manager = &s.CreateObject("TrafficLaneManager").AddComponent<TrafficLaneManager>();
  });
  manager->SpawnRandomTrafficVehicle(-1, -1);
  manager->DespawnAllTraffic();
  rt.Frames(2);
  EXPECT_EQ(manager->TotalAIVehicles, 0);
  EXPECT_TRUE(rt.log.Contains(LogLevel::Error, "SpawnRandomTrafficVehicle: no map is active"));
}

TEST_F(TrafficSpawningTest, WithoutTemplatesAnAttemptCreatesNothingAndLeavesNoRecord) {
  Build(ParallelRoads(1), [](TrafficLaneManager& m) { m.CarTemplates.clear(); });
  // The count is taken after the scene is built, so the later comparison would reveal an object
  // that a failed attempt had left behind.
  const size_t objects = rt.scene().objectCount();
  for (int i = 0; i < 20; ++i) manager->SpawnRandomTrafficVehicle(0, 0);
  EXPECT_EQ(manager->TotalAIVehicles, 0);
  EXPECT_TRUE(manager->CarObjects.empty());
  EXPECT_EQ(Lane(0, 0).TotalActiveAIVehicles, 0);
  EXPECT_TRUE(Lane(0, 0).ActiveAIVehicles.empty());
  EXPECT_EQ(rt.scene().objectCount(), objects);
  // Twenty attempts log the missing templates once, not twenty times.
  EXPECT_EQ(rt.log.Count("there are no car templates to spawn from"), 1);
  rt.Frames(5);
}

// The template has a rigid body but no VehicleRefData and no AICarHandler. The spawn must be
// refused before a record reaches the lane or the total, since the rest of the traffic code would
// then work on an incomplete vehicle.
TEST_F(TrafficSpawningTest, ATemplateWithoutItsPartsIsRefusedWithoutARecord) {
  Build(ParallelRoads(1), [](TrafficLaneManager& m) {
    m.CarTemplates[0].VehicleTemplate =
        Template("Bare", [](SceneObject& root) { root.AddComponent<Rigidbody>(); });
  });
  manager->SpawnRandomTrafficVehicle(0, 0);
  EXPECT_EQ(manager->TotalAIVehicles, 0);
  EXPECT_TRUE(Lane(0, 0).ActiveAIVehicles.empty());
  EXPECT_TRUE(rt.log.Contains(LogLevel::Error,
                              "car template 'Bare' lacks its VehicleRefData, rigid body or AICarHandler"));
  // The lookup waits for one frame, so that a destruction put off to the end of the frame has
  // taken place by then.
  rt.Frames(1);
  EXPECT_EQ(rt.scene().Find("Bare"), nullptr);
}

TEST_F(TrafficSpawningTest, ASpawnCreatesTheVehicleAtTheLaneStartFacingAlongIt) {
  std::vector<RoadSpec> roads = {{{{{0.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 0.0f}}}}};
  Build(roads, [](TrafficLaneManager& m) { m.AveragePlayerMass = 1500.0f; });
  // The offset is 50 m along x and 115 m along z, about 125.4 m in all. That is beyond the 100 m
  // within which a spawn is refused.
  PlacePlayer({50.0f, 0.0f, 115.0f});  // 125 m from the lane start: mode 1
  manager->SpawnRandomTrafficVehicle(0, 0);
  ASSERT_EQ(manager->TotalAIVehicles, 1);
  const AIVehicleLaneData& rec = Lane(0, 0).ActiveAIVehicles.at(0);
  EXPECT_EQ(rec.VehicleID, 0);
  EXPECT_FLOAT_EQ(rec.VehicleSpeed, 1.0f);
  EXPECT_EQ(rec.CalculationMode, 1);
  EXPECT_EQ(manager->CalcMode1Count, 1);
  VehicleTrafficData& car = Car(0);
  EXPECT_TRUE(car.IsOnRoad);
  // The template's mass is scaled by the average player mass over 6000: 1200 * 1500 / 6000 = 300.
  EXPECT_NEAR(car.VehicleRigidbody->mass(), 1200.0f * 1500.0f / 6000.0f, 1e-3f);
  EXPECT_NEAR(Vector3::Distance(CarPosition(0), {0.0f, 0.0f, 0.0f}), 0.0f, 1e-3f);
  // The lane runs along +x, which is a yaw of 90 degrees from +z.
  EXPECT_NEAR(car.VehicleObj->node().eulerAngles().y, 90.0f, 1e-2f);
  auto* handler = dynamic_cast<AICarHandler*>(car.CarHandler.get());
  ASSERT_NE(handler, nullptr);
  // This compares addresses: the handler must point at the manager's own record, and a copy with
  // equal values would fail.
  EXPECT_EQ(handler->SelfVehicleData, &car);
  EXPECT_EQ(handler->SelfRigidbody.get(), car.VehicleRigidbody.get());
  EXPECT_EQ(car.Wheels.size(), 4u);
  EXPECT_TRUE(car.HornAudio);
}

TEST_F(TrafficSpawningTest, SpawnAttemptsRefusedByTheRoadOrThePlayer) {
  // Road 0 is a piece of an intersection; road 1 an ordinary lane along +z.
  std::vector<RoadSpec> roads = {{{{{-40.0f, 0.0f, 0.0f}, {-40.0f, 0.0f, 300.0f}}}, 0},
                                 {{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 300.0f}}}}};
  struct Case {
    const char* name;
    int road;
    Vector3 player;
    bool spawns;
  };
  // The first case keeps the player far away, so only the intersection can refuse it. In the last
  // case the player is at (10, 100) in x and z, about 100.5 m from the lane start, just over the
  // 100 m limit.
  const Case cases[] = {
      {"intersection road", 0, kFarAway, false},
      {"lane start 99 m from the player", 1, {0.0f, 0.0f, -99.0f}, false},
      {"lane start 101 m away, player beside the lane", 1, {10.0f, 0.0f, 100.0f}, true},
  };
  for (const Case& c : cases) {
    Build(roads);
    PlacePlayer(c.player);
    // Each attempt draws its own point on the lane, so one refusal proves little. A refusing case
    // must fail all twenty times, and a spawning case needs to succeed only once.
    for (int i = 0; i < 20; ++i) manager->SpawnRandomTrafficVehicle(c.road, 0);
    EXPECT_EQ(manager->TotalAIVehicles > 0, c.spawns) << c.name;
  }
}

TEST_F(TrafficSpawningTest, ThePlayerStandingInTheSpacingWindowRefusesTheSpawn) {
  Build({{{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1000.0f}}}}});
  float p = 0.0f;
  // The helper returns a seed and stores in p the progress that this seed makes the manager draw,
  // so the player can be placed relative to a point known in advance.
  const uint32_t seed = SeedForMidProgress(p);
  // On the lane, 5 m past the drawn point: within its window.
  PlacePlayer({0.0f, 0.0f, p * 1000.0f + 5.0f});
  // The seed has to be set directly before the spawn, because any random number drawn in between
  // would shift the point away from p.
  Random::Seed(seed);
  manager->SpawnRandomTrafficVehicle(0, 0);
  EXPECT_EQ(manager->TotalAIVehicles, 0);
  // 30 m past it: outside the window.
  PlacePlayer({0.0f, 0.0f, p * 1000.0f + 30.0f});
  Random::Seed(seed);
  manager->SpawnRandomTrafficVehicle(0, 0);
  EXPECT_EQ(manager->TotalAIVehicles, 1);
}

// A record strictly inside the window refuses the spawn; one exactly at its
// edge (p - d or p + d) does not.
TEST_F(TrafficSpawningTest, ARecordInsideTheSpacingWindowRefusesAndOneAtItsEdgeDoesNot) {
  Build({{{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 500.0f}}}}});
  // Progress runs from 0 to 1 over the 500 m lane, so a distance in metres is divided by the
  // length. A spacing of 10 m, for example, would be 0.02.
  const float d = manager->DistanceBetweenVehicles / 500.0f;
  float p = 0.0f;
  const uint32_t seed = SeedForMidProgress(p);
  const float lo = p - d;
  // The edge cases need exactly equal floats. Adding 2d to lo can round differently from p + d, so
  // the order of this sum matters.
  const float hi = lo + d * 2.0f;
  struct Case {
    float other;
    bool spawns;
  };
  // On this lane 1e-4 of progress is 5 cm, enough to move a record from the edge to the inside of
  // the window.
  const Case cases[] = {{lo, true}, {hi, true}, {lo + 1e-4f, false}, {hi - 1e-4f, false}, {p, false}};
  for (const Case& c : cases) {
    Build({{{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 500.0f}}}}});
    manager->SpawnRandomTrafficVehicle(0, 0);
    ASSERT_EQ(manager->TotalAIVehicles, 1);
    // The first vehicle is moved by overwriting its progress. No frame runs before the second
    // attempt, so the value is still in place when the window is tested.
    Record(0).VehicleProgress = c.other;
    Random::Seed(seed);
    manager->SpawnRandomTrafficVehicle(0, 0);
    EXPECT_EQ(manager->TotalAIVehicles == 2, c.spawns) << "other record at " << c.other << ", p " << p;
  }
}

// The first calculation mode comes from the lane start's distance to the player;
// only modes 0 and 1 detect collisions.
TEST_F(TrafficSpawningTest, OnlyVehiclesWhoseFirstModeIsNearDetectCollisions) {
  struct Case {
    float distance;
    GraphicsTier tier;
    int mode;
    bool collisions;
  };
  // The limits depend on the graphics tier: 120 m is still mode 1 on Tier3, while 105 m is already
  // mode 2 on Tier1. All distances exceed 100 m, because a nearer player would refuse the spawn.
  const Case cases[] = {
      {120.0f, GraphicsTier::Tier3, 1, true},
      {170.0f, GraphicsTier::Tier3, 2, false},
      {250.0f, GraphicsTier::Tier3, 3, false},
      {105.0f, GraphicsTier::Tier1, 2, false},
  };
  for (const Case& c : cases) {
    Graphics::SetActiveTier(c.tier);
    Build({{{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 100.0f}}}}});
    // Behind the lane start and in line with it, the player is exactly c.distance away from the
    // point that decides the mode.
    PlacePlayer({0.0f, 0.0f, -c.distance});
    manager->SpawnRandomTrafficVehicle(0, 0);
    ASSERT_EQ(manager->TotalAIVehicles, 1) << c.distance;
    EXPECT_EQ(Record(0).CalculationMode, c.mode) << c.distance;
    EXPECT_EQ(Car(0).VehicleRigidbody->detectCollisions(), c.collisions) << c.distance;
    EXPECT_TRUE(Car(0).VehicleRigidbody->isKinematic());
  }
  // The tier is global and outlives this test, so it is put back for those that follow.
  Graphics::SetActiveTier(GraphicsTier::Tier3);
}

// Calls the despawn from inside a frame, as the driving scene's button does.
struct DespawnTrigger : Component {
  bool fire = false;
  void Update() override {
    if (!fire) return;
    // Clearing the flag first makes one setting of it cause one despawn call.
    fire = false;
    TrafficLaneManager::Instance->DespawnAllTraffic();
  }
};

TEST_F(TrafficSpawningTest, FortyFiveVehiclesGoOverFourFramesAndTheModeCountersStay) {
  Build(ParallelRoads(45));
  for (int r = 0; r < 45; ++r) Spawn(r, 0, 0.5f);
  ASSERT_EQ(manager->TotalAIVehicles, 45);
  rt.Frames(3);
  const int counts[4] = {manager->CalcMode0Count, manager->CalcMode1Count, manager->CalcMode2Count,
                         manager->CalcMode3Count};
  EXPECT_EQ(counts[3], 45);

  std::vector<Ref<SceneObject>> vehicles;
  // The references are copied out because CarObjects is emptied at the end. A reference turns
  // false once its object is destroyed, which is how the helpers below count.
  for (const VehicleTrafficData& car : manager->CarObjects) vehicles.push_back(car.VehicleObj);
  auto gone = [&] {
    int n = 0;
    for (const auto& v : vehicles) n += v ? 0 : 1;
    return n;
  };
  // Checks the order as well as the number: the first upTo vehicles must be gone and all later
  // ones still alive.
  auto goneAre = [&](int upTo) {
    for (int i = 0; i < 45; ++i)
      if (static_cast<bool>(vehicles[static_cast<size_t>(i)]) != (i >= upTo)) return false;
    return true;
  };

  // The first frame removes one vehicle and each later frame up to twenty, so the totals are 1,
  // 21, 41 and 45.
  rt.scene().CreateObject("Trigger").AddComponent<DespawnTrigger>().fire = true;
  rt.Frames(1);
  // The total drops to zero at once, while the records stay in CarObjects and in the lanes until
  // the last vehicle has gone.
  EXPECT_EQ(manager->TotalAIVehicles, 0);
  EXPECT_TRUE(goneAre(1)) << gone();
  EXPECT_EQ(manager->CarObjects.size(), 45u);
  rt.Frames(1);
  EXPECT_TRUE(goneAre(21)) << gone();
  rt.Frames(1);
  EXPECT_TRUE(goneAre(41)) << gone();
  EXPECT_EQ(Lane(44, 0).TotalActiveAIVehicles, 1);
  rt.Frames(1);
  EXPECT_TRUE(goneAre(45)) << gone();
  EXPECT_TRUE(manager->CarObjects.empty());
  for (int r = 0; r < 45; ++r) {
    EXPECT_TRUE(Lane(r, 0).ActiveAIVehicles.empty());
    EXPECT_EQ(Lane(r, 0).TotalActiveAIVehicles, 0);
  }
  // The despawn leaves the mode counters alone, so CalcMode3Count is still 45 with no traffic, and
  // one new far vehicle makes it 46.
  EXPECT_EQ(manager->CalcMode0Count, counts[0]);
  EXPECT_EQ(manager->CalcMode1Count, counts[1]);
  EXPECT_EQ(manager->CalcMode2Count, counts[2]);
  EXPECT_EQ(manager->CalcMode3Count, counts[3]);

  // Traffic can start again; the checks measure against the counters left over.
  Spawn(0, 0, 0.5f);
  rt.Frames(2);
  EXPECT_EQ(manager->CalcMode3Count, counts[3] + 1);
}

TEST_F(TrafficSpawningTest, DespawningWithoutTrafficDoesNothing) {
  Build(ParallelRoads(1));
  manager->DespawnAllTraffic();
  EXPECT_FALSE(manager->IsDespawning());
  // With nothing to remove, no routine may be left in the scheduler.
  EXPECT_EQ(rt.runtime.scheduler().routineCount(), 0u);
}

}  // namespace
}  // namespace pc
