// Calculation modes and road alignment: the distance bands, the rigid body of
// each mode, the road ray casts with their budget, and which tick places the
// vehicles.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "TrafficFixture.h"

namespace pc {
namespace {

using test::LaneSpec;
using test::RoadSpec;

// `count` lanes heading +z from z = 0, 1 km long, 5 m apart from x = 0, at height y.
std::vector<RoadSpec> LongLanes(int count, float y = 0.0f) {
  std::vector<RoadSpec> roads;
  for (int i = 0; i < count; ++i) roads.push_back({{{{5.0f * i, y, 0.0f}, {5.0f * i, y, 1000.0f}}}});
  return roads;
}

class TrafficModesTest : public test::TrafficTest {
 protected:
  // One vehicle per lane at z = 500, then the player at `player`; a frame lets
  // every record take its mode from its real place.
  void VehiclesAtHalfway(int count, const Vector3& playerAt) {
    for (int i = 0; i < count; ++i) Spawn(i, 0, 0.5f);
    PlacePlayer(playerAt);
    rt.Frames(1);
  }
  int Counter(int mode) const {
    const int32_t counters[4] = {manager->CalcMode0Count, manager->CalcMode1Count, manager->CalcMode2Count,
                                 manager->CalcMode3Count};
    return counters[mode];
  }
};

TEST_F(TrafficModesTest, TheBandsByDistanceAndGraphicsTier) {
  struct Case {
    float distance;
    GraphicsTier tier;
    int mode;
    float wait;
  };
  const Case cases[] = {
      {0.0f, GraphicsTier::Tier3, 0, 5.0f},   {31.5f, GraphicsTier::Tier3, 0, 5.0f},
      {31.7f, GraphicsTier::Tier3, 1, 0.05f}, {141.3f, GraphicsTier::Tier3, 1, 0.05f},
      {141.5f, GraphicsTier::Tier3, 2, 0.2f}, {199.9f, GraphicsTier::Tier3, 2, 0.2f},
      {200.0f, GraphicsTier::Tier3, 3, 0.5f}, {18.1f, GraphicsTier::Tier1, 0, 5.0f},
      {18.4f, GraphicsTier::Tier1, 1, 0.05f}, {81.5f, GraphicsTier::Tier1, 1, 0.05f},
      {81.8f, GraphicsTier::Tier1, 2, 0.2f},  {115.3f, GraphicsTier::Tier1, 2, 0.2f},
      {115.5f, GraphicsTier::Tier1, 3, 0.5f}, {200.0f, GraphicsTier::Tier2, 3, 0.5f},
  };
  Build(LongLanes(1));
  Spawn(0, 0, 0.5f);
  PlacePlayer({0.0f, 0.0f, 0.0f});
  for (const Case& c : cases) {
    manager->CachedGraphicsTier = c.tier;
    AIVehicleLaneData& rec = Record(0);
    const float wait = manager->UpdateAICalculationMode(rec, Lane(0, 0), {c.distance, 0.0f, 0.0f});
    EXPECT_EQ(rec.CalculationMode, c.mode) << c.distance;
    EXPECT_FLOAT_EQ(wait, c.wait) << c.distance;
    for (int m = 0; m < 4; ++m) EXPECT_EQ(Counter(m), m == c.mode ? 1 : 0) << c.distance << " mode " << m;
  }
}

TEST_F(TrafficModesTest, WithoutAMonitoredNodeEveryUpdateYieldsMode3) {
  Build(LongLanes(1));
  Spawn(0, 0, 0.5f);
  PlacePlayer({0.0f, 0.0f, 500.0f});
  rt.Frames(1);
  ASSERT_EQ(Record(0).CalculationMode, 0);
  manager->ClearMonitoredTransforms();
  EXPECT_FLOAT_EQ(manager->UpdateAICalculationMode(Record(0), Lane(0, 0), {0.0f, 0.0f, 500.0f}), 0.5f);
  EXPECT_EQ(Record(0).CalculationMode, 3);
  EXPECT_EQ(Counter(0), 0);
  EXPECT_EQ(Counter(3), 1);
}

TEST_F(TrafficModesTest, EachModeSetsUpTheRigidBodyOnAndOffTheRails) {
  struct Case {
    float distance;
    bool onRoad;
    ActionWhenFar far;
    RigidbodyInterpolation interpolation;
    bool kinematic;
    bool collisions;
    float wait;
    bool underground;
  };
  using I = RigidbodyInterpolation;
  const Case cases[] = {
      {10.0f, true, ActionWhenFar::MoveInactiveUnderground, I::Interpolate, true, true, 5.0f, false},
      {60.0f, true, ActionWhenFar::MoveInactiveUnderground, I::None, true, true, 0.05f, false},
      {170.0f, true, ActionWhenFar::MoveInactiveUnderground, I::None, true, false, 0.2f, false},
      {300.0f, true, ActionWhenFar::MoveInactiveUnderground, I::None, true, false, 0.5f, true},
      {300.0f, true, ActionWhenFar::DisableSceneObject, I::None, true, false, 0.5f, false},
      {10.0f, false, ActionWhenFar::MoveInactiveUnderground, I::Interpolate, false, true, 5.0f, false},
      {60.0f, false, ActionWhenFar::MoveInactiveUnderground, I::None, false, true, 3.0f, false},
      {170.0f, false, ActionWhenFar::MoveInactiveUnderground, I::None, false, true, 3.0f, false},
  };
  for (const Case& c : cases) {
    Build(LongLanes(1), [&](TrafficLaneManager& m) { m.TrafficActionWhenFar = c.far; });
    Spawn(0, 0, 0.5f);
    // Start in another mode (1 for the far cases, else 3), so each case is a change.
    PlacePlayer({0.0f, 0.0f, 500.0f + (c.distance > 200.0f ? 60.0f : 300.0f)});
    manager->UpdateAICalculationMode(Record(0), Lane(0, 0), {0.0f, 0.0f, 500.0f});
    const Vector3 before = CarPosition(0);
    Car(0).IsOnRoad = c.onRoad;
    PlacePlayer({0.0f, 0.0f, 500.0f + c.distance});
    const float wait = manager->UpdateAICalculationMode(Record(0), Lane(0, 0), {0.0f, 0.0f, 500.0f});
    Rigidbody& body = *Car(0).VehicleRigidbody;
    const std::string name = std::to_string(c.distance) + (c.onRoad ? " on" : " off");
    EXPECT_EQ(body.interpolation(), c.interpolation) << name;
    EXPECT_EQ(body.isKinematic(), c.kinematic) << name;
    EXPECT_EQ(body.useGravity(), !c.kinematic) << name;
    EXPECT_EQ(body.detectCollisions(), c.collisions) << name;
    EXPECT_FLOAT_EQ(wait, c.wait) << name;
    if (c.underground) {
      EXPECT_EQ(CarPosition(0), manager->DespawnCarPosition) << name;
    } else if (c.distance > 200.0f) {
      EXPECT_EQ(CarPosition(0), before) << name;
    } else if (c.onRoad) {
      EXPECT_NEAR(Vector3::Distance(CarPosition(0), {0.0f, 0.0f, 500.0f}), 0.0f, 1e-3f) << name;
    }
    Car(0).IsOnRoad = true;
  }
}

TEST_F(TrafficModesTest, NeverRaycastFollowsTheLaneHeightAndStandsUprightOnEveryForcedAlignment) {
  // The lanes run 0.5 m above the road surface.
  Build(LongLanes(3, 0.5f), [](TrafficLaneManager& m) { m.NeverRaycast = true; });
  const uint64_t casts = Physics::castCount();
  VehiclesAtHalfway(3, {-10.0f, 0.0f, 500.0f});
  Car(1).VehicleObj->node().SetRotation(Quaternion::Euler(20.0f, 0.0f, 15.0f));
  PlacePlayer({-10.0f, 0.0f, 800.0f});  // far: mode 3 after the next checks
  rt.Seconds(6.0f);
  PlacePlayer({-10.0f, 0.0f, Record(1).VehicleProgress * 1000.0f});
  rt.Frames(40);
  EXPECT_EQ(Physics::castCount(), casts);
  for (int i = 0; i < 3; ++i) {
    EXPECT_LE(Record(i).CalculationMode, 1);
    EXPECT_FLOAT_EQ(CarPosition(i).y, 0.5f) << i;
    EXPECT_NEAR(Vector3::Angle(Car(i).VehicleObj->node().up(), Vector3::up()), 0.0f, 0.01f) << i;
  }
}

TEST_F(TrafficModesTest, WithRaysVehiclesStandOnTheRoadSurface) {
  Build(LongLanes(2, 0.5f));
  VehiclesAtHalfway(2, {-10.0f, 0.0f, 500.0f});
  rt.Frames(30);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(CarPosition(i).y, 0.0f, 1e-3f) << i;
    EXPECT_NEAR(Car(i).RaycastUpVector.y, 1.0f, 1e-4f) << i;
  }
}

TEST_F(TrafficModesTest, OnlyRaycastWhenActivatedCastsOnModeChangesOnly) {
  Build(LongLanes(4), [](TrafficLaneManager& m) { m.OnlyRaycastWhenActivated = true; });
  for (int i = 0; i < 4; ++i) Spawn(i, 0, 0.5f);
  uint64_t casts = Physics::castCount();
  PlacePlayer({-10.0f, 0.0f, 500.0f});
  rt.Frames(1);
  EXPECT_EQ(Physics::castCount() - casts, 4u);  // each entered mode 0 or 1
  casts = Physics::castCount();
  rt.Frames(100);
  EXPECT_EQ(Physics::castCount(), casts);
  PlacePlayer({-10.0f, 0.0f, 900.0f});
  rt.Seconds(6.0f);  // demoted to mode 3 (mode 0 looks again after 5 s): no cast
  EXPECT_EQ(Physics::castCount(), casts);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Record(i).CalculationMode, 3) << i;
}

// Per frame at most MaxRaycastsPerFrame casts for modes 1 and 2, and twice that
// for mode 0; the forced casts of mode changes come on top (not measured here).
TEST_F(TrafficModesTest, TheBudgetCapsTheRaysOfEachFrame) {
  struct Case {
    float playerX;
    int mode;
    int cap;
  };
  const Case cases[] = {{-10.0f, 0, 4}, {-60.0f, 1, 2}};
  for (const Case& c : cases) {
    Build(LongLanes(5));
    VehiclesAtHalfway(5, {c.playerX, 0.0f, 500.0f});
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Record(i).CalculationMode, c.mode) << i;
    int most = 0;
    for (int f = 0; f < 60; ++f) {
      const uint64_t before = Physics::castCount();
      rt.Frames(1);
      EXPECT_EQ(manager->MaxRaycastsPerFrame, 2);
      EXPECT_EQ(static_cast<int>(Physics::castCount() - before), manager->RaycastsThisFrame);
      most = std::max(most, manager->RaycastsThisFrame);
    }
    EXPECT_EQ(most, c.cap) << "mode " << c.mode;
  }
}

TEST_F(TrafficModesTest, TheBudgetGrowsWithTheNearVehiclesAndShrinksOnTheLowestTier) {
  struct Case {
    GraphicsTier tier;
    int budget;
  };
  for (const Case& c : {Case{GraphicsTier::Tier3, 16}, Case{GraphicsTier::Tier1, 14}}) {
    Graphics::SetActiveTier(c.tier);
    Build(LongLanes(40));
    VehiclesAtHalfway(40, {100.0f, 0.0f, 500.0f});  // all within 100 m: modes 0 to 2 on either tier
    rt.Frames(1);
    EXPECT_EQ(manager->CalcMode3Count, 0);
    EXPECT_EQ(manager->MaxRaycastsPerFrame, c.budget);
  }
  Graphics::SetActiveTier(GraphicsTier::Tier3);
}

// A ray that misses keeps the last height and lets the time without a hit grow;
// past six step times a vehicle casts whatever the budget says.
TEST_F(TrafficModesTest, StarvingVehiclesCastBeyondTheBudget) {
  Build(LongLanes(5));
  VehiclesAtHalfway(5, {-60.0f, 0.0f, 500.0f});
  rt.Frames(20);
  rt.scene().Find("Road")->GetComponent<BoxCollider>()->SetEnabled(false);
  std::vector<int> perFrame;
  for (int f = 0; f < 20; ++f) {
    rt.Frames(1);
    perFrame.push_back(manager->RaycastsThisFrame);
  }
  for (int f = 0; f < 4; ++f) EXPECT_LE(perFrame[static_cast<size_t>(f)], 2) << f;
  for (int f = 9; f < 20; ++f) EXPECT_EQ(perFrame[static_cast<size_t>(f)], 5) << f;
  for (int i = 0; i < 5; ++i) {
    EXPECT_GT(Car(i).TimeSinceLastValidRaycast, 6 * kDt);
    EXPECT_NEAR(CarPosition(i).y, 0.0f, 1e-3f);
  }
}

// Until a ray hits, the recorded road normal is zero: the vehicle stands upright
// (never NaN) and eases towards height 0.
TEST_F(TrafficModesTest, WithoutAnyRoadHitTheVehicleStandsUprightOnItsHeading) {
  Build({{{{{0.0f, 2.0f, 0.0f}, {1000.0f, 2.0f, 0.0f}}}}}, {}, false);
  Spawn(0, 0, 0.5f);
  PlacePlayer({500.0f, 0.0f, 10.0f});
  rt.Frames(30);
  const Quaternion q = Car(0).VehicleObj->node().rotation();
  ASSERT_TRUE(q.IsFinite());
  EXPECT_EQ(Car(0).RaycastUpVector, Vector3::zero());
  EXPECT_NEAR(Vector3::Angle(Car(0).VehicleObj->node().up(), Vector3::up()), 0.0f, 0.01f);
  EXPECT_NEAR(Car(0).VehicleObj->node().eulerAngles().y, 90.0f, 0.01f);
  EXPECT_TRUE(CarPosition(0).IsFinite());
  EXPECT_LT(CarPosition(0).y, 0.1f);
}

TEST_F(TrafficModesTest, WheelsSpinInMode0OnlyAndAStoppedVehicleKeepsItsPose) {
  Build(LongLanes(2));
  VehiclesAtHalfway(2, {-10.0f, 0.0f, 500.0f});
  manager->CachedGraphicsTier = GraphicsTier::Tier3;
  Record(1).CalculationMode = 1;  // by hand, held for this test
  --manager->CalcMode0Count;
  ++manager->CalcMode1Count;
  Record(1).TimeUntilNextDistanceCheck = 100.0f;
  auto wheelTurn = [&](int id) { return Car(id).Wheels[0]->node().localRotation(); };
  const Quaternion w0 = wheelTurn(0);
  const Quaternion w1 = wheelTurn(1);
  rt.Frames(5);
  EXPECT_GT(Quaternion::Angle(w0, wheelTurn(0)), 10.0f);
  EXPECT_EQ(wheelTurn(1), w1);

  // Stopped: the player stands in its lane just ahead of it.
  PlacePlayer({0.0f, 0.0f, Car(0).LastTargetPosition.z + 5.0f});
  rt.Frames(2);
  ASSERT_EQ(Record(0).VehicleSpeed, 0.0f);
  const Vector3 at = CarPosition(0);
  const Quaternion stopped = wheelTurn(0);
  rt.Frames(20);
  EXPECT_EQ(CarPosition(0), at);
  EXPECT_EQ(wheelTurn(0), stopped);
}

// Which tick runs the movement step and which places the vehicles: every
// combination moves the record and keeps the vehicle on it.
TEST_F(TrafficModesTest, EveryCombinationOfTicksMovesAndPlacesTheVehicles) {
  using U = UpdateModes;
  const std::pair<U, U> combos[] = {{U::PerFrame, U::PerFrame},
                                    {U::PerFrame, U::PerPhysicsStep},
                                    {U::PerPhysicsStep, U::PerFrame},
                                    {U::PerPhysicsStep, U::PerPhysicsStep}};
  for (const auto& [calculations, movement] : combos) {
    Build(LongLanes(1), [&, calculations = calculations, movement = movement](TrafficLaneManager& m) {
      m.UpdateCalculationsOn = calculations;
      m.UpdateMovementOn = movement;
    });
    Spawn(0, 0, 0.3f);
    PlacePlayer({-20.0f, 0.0f, 350.0f});
    rt.Seconds(1.0f);
    const float z = CarPosition(0).z;
    EXPECT_NEAR(Record(0).VehicleProgress, 0.3f + 15.0f / 1000.0f, 2e-3f);
    EXPECT_NEAR(z, Car(0).LastTargetPosition.z, 0.4f);
    EXPECT_GT(z, 305.0f);
  }
}

TEST_F(TrafficModesTest, ShortRoadOptimizationStopsTheLanesPlacementAtItsFirstFarRecord) {
  for (bool shortRoads : {false, true}) {
    Build(LongLanes(1), [&](TrafficLaneManager& m) { m.ShortRoadOptimization = shortRoads; });
    Spawn(0, 0, 0.9f);  // index 0: far ahead, mode 3
    Spawn(0, 0, 0.1f);  // index 1: near the player
    PlacePlayer({-20.0f, 0.0f, 100.0f});
    rt.Frames(2);
    ASSERT_EQ(Record(0).CalculationMode, 3);
    ASSERT_LE(Record(1).CalculationMode, 1);
    const float placedAt = CarPosition(1).z;
    rt.Frames(30);
    EXPECT_EQ(CarPosition(1).z > placedAt + 5.0f, !shortRoads) << shortRoads;
  }
}

}  // namespace
}  // namespace pc
