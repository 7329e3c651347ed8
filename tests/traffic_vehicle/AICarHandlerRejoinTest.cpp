// The way back to the lane over a real navigation mesh: the planner's road and
// lane points, its log lines and early ends, the follower and the hand-back.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "TrafficVehicleWorld.h"

namespace pc::test {
namespace {

// The car's mesh keeps this far from every rim of the drivable surface. [Units: m]
constexpr float kErosion = 1.2f;

struct RoadShape {
  float meshWidth = 12.0f;  // width of the navigation mesh across the road [Units: m]
  float zFrom = 0.0f;
  float zTo = 150.0f;
  bool ground = true;   // off-road ground on both sides
  bool island = false;  // a drivable lot no road reaches, at x 60..80, z 20..40
};

void AddQuad(NavMeshGeometry& g, float x0, float z0, float x1, float z1) {
  const int base = static_cast<int>(g.vertices.size());
  g.vertices.insert(g.vertices.end(), {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}});
  g.triangles.insert(g.triangles.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

// A straight road along +z centred on x = 0, with its mesh built and made active.
class RoadWorld {
 public:
  explicit RoadWorld(const RoadShape& shape = {})
      : shape(shape), world(ActionWhenHit::SmartAIDynamicallyRejoin, [shape](Scene& s) {
          const float half = shape.meshWidth * 0.5f + kErosion;
          const float length = shape.zTo - shape.zFrom;
          AddBox(s, "Road", "Road", {0.0f, -0.5f, (shape.zFrom + shape.zTo) * 0.5f},
                 {half * 2.0f, 1.0f, length});
          if (shape.ground) {
            AddBox(s, "GroundLeft", "Ground", {-half - 150.0f, -0.5f, 0.0f}, {300.0f, 1.0f, 1000.0f});
            AddBox(s, "GroundRight", "Ground", {half + 150.0f, -0.5f, 0.0f}, {300.0f, 1.0f, 1000.0f});
          }
          if (shape.island) AddBox(s, "Lot", "Road", {70.0f, -0.5f + 0.01f, 30.0f}, {20.0f, 1.0f, 20.0f});
        }) {
    NavMeshGeometry g;
    const float half = shape.meshWidth * 0.5f + kErosion;
    AddQuad(g, -half, shape.zFrom, half, shape.zTo);
    if (shape.island) AddQuad(g, 60.0f, 20.0f, 80.0f, 40.0f);
    NavMeshBuildResult built = NavMesh::Build(g);
    EXPECT_TRUE(built.ok()) << built.error;
    mesh = built.mesh;
    NavMesh::SetActive(mesh);
    world.rt.Frames(1);
  }

  // A car standing on its wheels at (x, z), heading `yaw`, on its rails until knocked off.
  TrafficCar& Car(float x, float z, float yaw = 0.0f) {
    TrafficCar& car = world.AddCar({x, 0.7f, z}, yaw);
    world.rt.Frames(10);
    return car;
  }

  // Runs one planning run to `destination` and waits for it to publish (or end).
  const RejoinPlanRun& Plan(TrafficCar& car, const Vector3& destination, int maxFrames = 2000) {
    car.record->LastTargetPosition = destination;
    const int published = car.handler->plansPublished();
    car.handler->GenerateRejoinPath();
    for (int i = 0; i < maxFrames && car.handler->isPlanning(); ++i) world.rt.Frames(1);
    EXPECT_FALSE(car.handler->isPlanning());
    EXPECT_EQ(car.handler->plansPublished(), published + 1);
    return car.handler->planRun();
  }

  RoadShape shape;
  TrafficVehicleWorld world;
  std::shared_ptr<NavMesh> mesh;
};

float Lateral(const Vector3& p) {
  return p.x;
}

TEST(RejoinPlanner, RoadPointsSplitEachLegIntoPiecesOfAtMostTwentyMetres) {
  struct Case {
    float length;
    int points;
  };
  for (const Case c : {Case{45.0f, 3}, Case{19.5f, 1}, Case{21.0f, 2}, Case{60.5f, 4}}) {
    SCOPED_TRACE(c.length);
    RoadWorld road;
    TrafficCar& car = road.Car(2.0f, 10.0f);
    const RejoinPlanRun& run = road.Plan(car, {2.0f, 0.0f, 10.0f + c.length});
    ASSERT_EQ(run.TemporaryPath.corners.size(), 2u);  // a straight road: start and end
    const Vector3 from = run.TemporaryPath.corners[0], to = run.TemporaryPath.corners[1];
    ASSERT_EQ(static_cast<int>(run.FinalPaths.size()), c.points);
    for (int k = 0; k < c.points; ++k) {
      const Vector3 expected = Vector3::Lerp(from, to, static_cast<float>(k) / static_cast<float>(c.points));
      EXPECT_NEAR(run.FinalPaths[k].z, expected.z, 0.3f) << k;
      EXPECT_NEAR(run.FinalPaths[k].x, expected.x, 0.3f) << k;
      EXPECT_LT(run.FinalPaths[k].z, to.z - 1.0f);  // never the final corner
    }
    // The three lookups, one frame per road point, and thirteen or fourteen per lane point (ring, probe).
    EXPECT_GE(run.Frames, 3 + c.points * (1 + 13));
    EXPECT_LE(run.Frames, 3 + c.points * (1 + 14));
  }
}

TEST(RejoinPlanner, LanePointsLieAQuarterAcrossFromTheEdgeOnTheOffMeshSide) {
  // The ring starts from the car's backward direction (-z). Off-mesh ground to the
  // right of the road (+x) is met at 240-300 degrees, to the left at 60-120.
  struct Case {
    const char* name;
    float carX;
    float medianAngle;
    float laneX;  // a quarter of the 12 m mesh from the left rim either way
  };
  // (The car stands clear of the ring: the ring's casts would meet its roof.)
  for (const Case& c :
       {Case{"right of the centre", 1.0f, 270.0f, -3.0f}, Case{"left of the centre", -1.0f, 90.0f, -3.0f}}) {
    SCOPED_TRACE(c.name);
    RoadWorld road;
    TrafficCar& car = road.Car(c.carX, 10.0f);
    const Vector3 destination(c.carX, 0.0f, 25.0f);
    const RejoinPlanRun& run = road.Plan(car, destination);
    ASSERT_EQ(run.FinalPaths.size(), 1u);
    EXPECT_NEAR(run.MedianAngle, c.medianAngle, 1e-3f);
    EXPECT_TRUE(run.DiffEdgeFound);
    const auto& plan = car.handler->PathData.GeneratedPath;
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_NEAR(Lateral(plan[0]), c.laneX, 0.5f);
    EXPECT_NEAR(plan[0].z, 10.0f, 0.5f);
    // The last waypoint is the ground below the destination, not snapped to the mesh.
    EXPECT_NEAR(plan[1].x, destination.x, 1e-4f);
    EXPECT_NEAR(plan[1].z, destination.z, 1e-4f);
    EXPECT_NEAR(plan[1].y, 0.0f, 1e-4f);
    EXPECT_TRUE(car.handler->PathData.HasPathGenerated);
    EXPECT_EQ(car.handler->PathData.CurPathId, 0);
    EXPECT_FALSE(car.handler->PathData.Path.has_value());
  }
}

TEST(RejoinPlanner, ARingCentredOnHalfATurnTakesTheFarQuarter) {
  // At the end of a dead-end road, backing away from it: the off-mesh ground lies
  // straight behind the ring's reference, at 150-210 degrees, mean exactly 180.
  RoadWorld road;
  TrafficCar& car = road.Car(0.0f, 6.0f, 180.0f);
  const RejoinPlanRun& run = road.Plan(car, {0.0f, 0.0f, 20.0f});
  ASSERT_EQ(run.FinalPaths.size(), 1u);
  EXPECT_NEAR(run.MedianAngle, 180.0f, 1e-3f);
  const auto& plan = car.handler->PathData.GeneratedPath;
  ASSERT_EQ(plan.size(), 2u);
  // From the end rim towards the nearest side rim found by the second probe (10 m in): three quarters of the
  // way.
  EXPECT_NEAR(std::fabs(plan[0].x), 6.0f * 0.75f, 0.5f);
  EXPECT_NEAR(plan[0].z, kErosion + 10.0f * 0.75f, 0.5f);
}

TEST(RejoinPlanner, ProbesLookForTheOppositeEdgeFiveMetresApartUpToTwentyMetres) {
  struct Case {
    float meshWidth;
    int probe;  // 0: no opposite edge within the four probes
  };
  for (const Case c : {Case{7.6f, 1}, Case{12.0f, 2}, Case{36.0f, 4}, Case{50.0f, 0}}) {
    SCOPED_TRACE(c.meshWidth);
    RoadShape shape;
    shape.meshWidth = c.meshWidth;
    RoadWorld road(shape);
    const float rim = c.meshWidth * 0.5f;
    // Far from the road's ends, whose rims would count as the opposite edge.
    TrafficCar& car = road.Car(rim - 3.2f, 60.0f);
    const RejoinPlanRun& run = road.Plan(car, {rim - 3.2f, 0.0f, 75.0f});
    ASSERT_EQ(run.FinalPaths.size(), 1u);
    EXPECT_EQ(run.DiffEdgeFound, c.probe > 0);
    const auto& plan = car.handler->PathData.GeneratedPath;
    if (c.probe > 0) {
      EXPECT_EQ(run.Split, c.probe + 1);
      ASSERT_EQ(plan.size(), 2u);
      EXPECT_NEAR(plan[0].x, rim - 0.75f * c.meshWidth, 0.5f);
    } else {
      ASSERT_EQ(plan.size(), 1u);  // the final point only
    }
  }
}

TEST(RejoinPlanner, FailuresAlongTheWayAreLoggedAndThePlanStillPublishes) {
  {
    SCOPED_TRACE("road points off the mesh");
    RoadWorld road;
    TrafficCar& car = road.Car(2.0f, 10.0f);
    car.record->LastTargetPosition = {2.0f, 0.0f, 55.0f};
    car.handler->GenerateRejoinPath();
    road.world.rt.Frames(2);  // the two ground lookups and the mesh path
    // The city's mesh goes away before the road points are laid.
    NavMeshGeometry far;
    AddQuad(far, 1000.0f, 1000.0f, 1020.0f, 1020.0f);
    NavMesh::SetActive(NavMesh::Build(far).mesh);
    for (int i = 0; i < 100 && car.handler->isPlanning(); ++i) road.world.rt.Frames(1);
    EXPECT_EQ(road.world.rt.log.Count("Failed to SamplePosition D:"), 3);
    EXPECT_TRUE(car.handler->planRun().FinalPaths.empty());
    ASSERT_EQ(car.handler->PathData.GeneratedPath.size(), 1u);
    EXPECT_TRUE(car.handler->PathData.HasPathGenerated);
  }
  {
    SCOPED_TRACE("a bridge with nothing below");
    RoadShape shape;
    shape.ground = false;
    RoadWorld road(shape);
    TrafficCar& car = road.Car(4.0f, 10.0f);
    road.Plan(car, {4.0f, 0.0f, 25.0f});
    EXPECT_GE(road.world.rt.log.Count("Failed to hit ground alignment raycast!"), 3);
    EXPECT_TRUE(road.world.rt.log.Contains(LogLevel::Error, "Failed to hit ground alignment raycast!"));
  }
  {
    SCOPED_TRACE("a destination high above the road");
    RoadWorld road;
    TrafficCar& car = road.Car(4.0f, 10.0f);
    road.Plan(car, {4.0f, 60.0f, 25.0f});
    EXPECT_TRUE(road.world.rt.log.Contains(
        LogLevel::Error, "Failed to raycast final point. Final point not added to path list!"));
    ASSERT_EQ(car.handler->PathData.GeneratedPath.size(), 1u);  // the lane point only
    EXPECT_NEAR(car.handler->PathData.GeneratedPath[0].z, 10.0f, 0.5f);
  }
}

TEST(RejoinPlanner, NoGroundOrNoMeshNearTheCarEndsTheRunSilentlyAndStopsReplanning) {
  RoadWorld road;
  TrafficCar& car = road.Car(150.0f, 10.0f);  // on the ground, 140 m from the mesh
  car.handler->DebugBringOffRoad();
  road.world.rt.Seconds(4.0f);
  EXPECT_EQ(car.handler->plansPublished(), 0);
  EXPECT_FALSE(car.handler->isPlanning());
  EXPECT_FALSE(car.handler->PathData.HasPathGenerated);
  EXPECT_FALSE(car.record->IsOnRoad);
  for (const LogLine& line : road.world.rt.log.Lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
}

TEST(RejoinPlanner, RunsFollowOneAnotherWhileTheCarIsOffTheRoad) {
  RoadWorld road;
  TrafficCar& car = road.Car(4.0f, 10.0f);
  car.record->LastTargetPosition = {-3.0f, 0.0f, 40.0f};
  car.handler->DebugBringOffRoad();
  road.world.rt.Seconds(1.9f);
  EXPECT_TRUE(car.handler->isPlanning());  // waiting out the delay
  EXPECT_EQ(car.handler->plansPublished(), 0);
  road.world.rt.Seconds(8.0f);
  const int published = car.handler->plansPublished();
  EXPECT_GE(published, 2);
  // Still re-planning, unless it has already driven back and handed itself over.
  EXPECT_TRUE(car.handler->isPlanning() || car.handler->handBacks() > 0);

  // Back on its rails, the run in progress is the last one.
  car.record->IsOnRoad = true;
  road.world.rt.Seconds(5.0f);
  EXPECT_FALSE(car.handler->isPlanning());
  EXPECT_LE(car.handler->plansPublished(), published + 1);
}

// --- the follower

class FollowerTest : public ::testing::Test {
 protected:
  FollowerTest() : road(IslandRoad()) {
    car = &road.Car(2.0f, 10.0f);
    road.world.rt.Frames(10);
    data = &car->handler->PathData;
  }
  static RoadShape IslandRoad() {
    RoadShape shape;
    shape.island = true;
    return shape;
  }
  void Follow(std::vector<Vector3> plan) {
    data->GeneratedPath = std::move(plan);
    data->HasPathGenerated = true;
    data->CurPathId = 0;
    data->Path.reset();
  }

  RoadWorld road;
  TrafficCar* car = nullptr;
  AICarVehicleData* data = nullptr;
};

TEST_F(FollowerTest, ALegIsComputedOnOneTickAndDrivenFromTheNext) {
  Follow({{2.0f, 0.0f, 20.0f}, {2.0f, 0.0f, 60.0f}});
  car->handler->UpdateAIInputs(Time::deltaTime());
  ASSERT_TRUE(data->Path.has_value());
  EXPECT_EQ(data->Path->status, NavMeshPathStatus::PathComplete);
  EXPECT_EQ(data->CornerId, 1);
  EXPECT_EQ(car->handler->Inputs.InputAcceleration, 0.0f);  // not driven yet

  // The first corner is within 15 m: on to the next waypoint.
  car->handler->UpdateAIInputs(Time::deltaTime());
  EXPECT_EQ(car->handler->Inputs.InputAcceleration, 1.0f);
  EXPECT_EQ(data->CurPathId, 1);
  EXPECT_FALSE(data->Path.has_value());
  car->handler->UpdateAIInputs(Time::deltaTime());
  car->handler->UpdateAIInputs(Time::deltaTime());
  EXPECT_EQ(data->CurPathId, 1);
  EXPECT_EQ(data->CornerId, 1);  // 50 m away
}

TEST_F(FollowerTest, OnTheLastWaypointTheCornerIsNeverAdvanced) {
  car->handler->SelfVehicleData->LastTargetPosition = {2.0f, 0.0f, 60.0f};  // the lane point is still far
  Follow({{2.0f, 0.0f, 20.0f}});
  for (int i = 0; i < 5; ++i) car->handler->UpdateAIInputs(Time::deltaTime());
  EXPECT_EQ(data->CurPathId, 0);
  EXPECT_EQ(data->CornerId, 1);
  EXPECT_TRUE(data->Path.has_value());
  EXPECT_FALSE(data->HasReachedDestination);
}

TEST_F(FollowerTest, OnTheLastLegACarCloseToItsLanePointHandsItselfBack) {
  struct Case {
    Vector3 lanePoint;
    bool handsBack;
  };
  // The car stands at (2, 10); only the distance across the ground counts.
  const Case cases[] = {{{2.0f, 0.0f, 14.0f}, true},
                        {{6.0f, 3.0f, 10.0f}, true},
                        {{2.0f, 0.0f, 17.5f}, false},
                        {{2.0f, 0.0f, 60.0f}, false}};
  for (const Case& c : cases) {
    car->handler->SelfVehicleData->LastTargetPosition = c.lanePoint;
    data->HasReachedDestination = false;
    Follow({{2.0f, 0.0f, 20.0f}});
    car->handler->UpdateAIInputs(Time::deltaTime());  // computes the leg
    car->handler->UpdateAIInputs(Time::deltaTime());  // drives it
    EXPECT_EQ(data->HasReachedDestination, c.handsBack) << c.lanePoint;
  }
  // On an earlier leg nearness to the lane point is not enough: the plan goes on.
  car->handler->SelfVehicleData->LastTargetPosition = {2.0f, 0.0f, 12.0f};
  data->HasReachedDestination = false;
  Follow({{2.0f, 0.0f, 20.0f}, {2.0f, 0.0f, 60.0f}});
  car->handler->UpdateAIInputs(Time::deltaTime());
  car->handler->UpdateAIInputs(Time::deltaTime());
  EXPECT_FALSE(data->HasReachedDestination);
}

TEST_F(FollowerTest, APartialLegKeepsTheLastInputs) {
  Follow({{70.0f, 0.0f, 30.0f}});  // on the lot no road reaches
  car->handler->UpdateAIInputs(Time::deltaTime());
  ASSERT_TRUE(data->Path.has_value());
  EXPECT_EQ(data->Path->status, NavMeshPathStatus::PathPartial);
  car->handler->Inputs.InputAcceleration = 0.4f;
  car->handler->Inputs.InputHorizontal = -0.3f;
  for (int i = 0; i < 3; ++i) car->handler->UpdateAIInputs(Time::deltaTime());
  EXPECT_EQ(car->handler->Inputs.InputAcceleration, 0.4f);
  EXPECT_EQ(car->handler->Inputs.InputHorizontal, -0.3f);
  EXPECT_FALSE(data->HasReachedDestination);
}

TEST_F(FollowerTest, NoPlaceOnTheMeshHandsTheCarBack) {
  struct Case {
    const char* name;
    Vector3 carAt;
    std::vector<Vector3> plan;
  };
  const Case cases[] = {
      {"car far from the mesh", {300.0f, 0.7f, 10.0f}, {{2.0f, 0.0f, 20.0f}}},
      {"waypoint far from the mesh", {2.0f, 0.7f, 10.0f}, {{400.0f, 0.0f, 20.0f}}},
      {"a plan without waypoints", {2.0f, 0.7f, 10.0f}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    car->root->node().SetPosition(c.carAt);
    data->HasReachedDestination = false;
    Follow(c.plan);
    car->handler->UpdateAIInputs(Time::deltaTime());
    EXPECT_TRUE(data->HasReachedDestination);
    EXPECT_TRUE(data->HasPathGenerated);
  }
}

TEST_F(FollowerTest, TheHandBackPutsTheCarOnItsRailsAndAcceptsTheNextHitAtOnce) {
  car->handler->DebugBringOffRoad();
  ASSERT_FALSE(car->record->IsOnRoad);
  road.world.rt.Frames(5);
  Follow({});
  car->handler->UpdateAIInputs(Time::deltaTime());  // no waypoint: to be handed back
  car->handler->SetHazardsActive(true);
  car->handler->UpdateAIInputs(Time::deltaTime());

  EXPECT_TRUE(car->record->IsOnRoad);
  EXPECT_TRUE(car->body->isKinematic());
  EXPECT_TRUE(car->body->useGravity());
  EXPECT_FALSE(car->handler->IsHazardsActive);
  for (WheelCollider* w : car->wheels) EXPECT_FALSE(w->enabled());
  EXPECT_FALSE(data->HasPathGenerated);
  EXPECT_FLOAT_EQ(car->handler->TimeSinceLastImpact, 0.1f);
  EXPECT_EQ(car->handler->handBacks(), 1);

  Rigidbody& other = road.world.AddBody("Bin", "Props", {20.0f, 1.0f, 0.0f});
  car->handler->OnCollisionEnter(TrafficVehicleWorld::Hit(other, 12.0f, car->root->node().position()));
  EXPECT_EQ(road.world.audio->CountPlays("SmallHit"), 1);
  EXPECT_FALSE(car->record->IsOnRoad);  // off again
}

TEST_F(FollowerTest, ASecondKnockOffPlansAfreshInsteadOfHandingBackAtOnce) {
  car->record->LastTargetPosition = {-3.0f, 0.0f, 60.0f};
  car->handler->DebugBringOffRoad();
  road.world.rt.Frames(5);
  Follow({});
  road.world.rt.Frames(2);
  ASSERT_TRUE(car->record->IsOnRoad);
  ASSERT_TRUE(data->HasReachedDestination);

  road.world.rt.Frames(10);
  car->handler->DebugBringOffRoad();
  ASSERT_FALSE(car->record->IsOnRoad);
  EXPECT_FALSE(data->HasReachedDestination);
  const int published = car->handler->plansPublished();
  for (int i = 0; i < 2000 && car->handler->plansPublished() == published; ++i) road.world.rt.Frames(1);
  ASSERT_GT(car->handler->plansPublished(), published);
  road.world.rt.Frames(10);
  EXPECT_FALSE(car->record->IsOnRoad);
  EXPECT_EQ(car->handler->handBacks(), 1);
}

// --- all of it together

TEST(Rejoin, AKnockedOffCarDrivesBackToItsLanePointOverTheMesh) {
  RoadWorld road;
  TrafficCar& car = road.Car(14.0f, 20.0f, 40.0f);  // off the road, on the ground to its right
  const Vector3 lanePoint(-3.0f, 0.0f, 70.0f);
  car.record->LastTargetPosition = lanePoint;
  car.handler->DebugBringOffRoad();
  float nearest = 1e9f;
  float seconds = 0.0f;
  for (; seconds < 40.0f && nearest > 8.0f; seconds += 0.1f) {
    road.world.rt.Seconds(0.1f);
    nearest = std::min(nearest, Vector3::Distance(car.root->node().position(), lanePoint));
  }
  EXPECT_LE(nearest, 8.0f) << "ended at " << car.root->node().position() << " after " << seconds << " s";
  EXPECT_GE(car.handler->plansPublished(), 1);
  EXPECT_GT(car.root->node().up().y, 0.9f);
}

}  // namespace
}  // namespace pc::test
