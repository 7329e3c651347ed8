/*
 * Pins the starting state of the traffic records and of the lane manager, so that a changed
 * default or enumerator shows up here rather than as odd driving. The plain records and the
 * manager's defaults are checked on objects built directly, with no scene. Where a record takes
 * its parts from scene objects, or a component acts on waking, a HeadlessRuntime loads a small
 * scene first and the checks follow the load. Those tests keep raw pointers set inside the load
 * callback, which are usable only while the runtime keeps the objects alive.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Graphics.h"
#include "platform/render/ParticleSystem.h"
#include "traffic/MapTrafficData.h"
#include "traffic/SparkData.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/VehicleRefData.h"
#include "traffic/VehicleTrafficData.h"

namespace pc {
namespace {

// Each enumerator is compared with a literal number, so inserting or reordering one fails here
// even though code using the names would still compile. None is 3, not 0: a zeroed BlockageType
// reads as Player.
TEST(TrafficRecordsTest, EnumerationsKeepTheirStoredValues) {
  EXPECT_EQ(static_cast<int32_t>(TrafficLaneManager::ActionWhenHit::NothingIgnoreCollisions), 0);
  EXPECT_EQ(static_cast<int32_t>(TrafficLaneManager::ActionWhenHit::StopBecomePhysical), 1);
  EXPECT_EQ(static_cast<int32_t>(TrafficLaneManager::ActionWhenHit::SmartAIDynamicallyRejoin), 2);
  EXPECT_EQ(static_cast<int32_t>(TrafficLaneManager::ActionWhenFar::MoveInactiveUnderground), 0);
  EXPECT_EQ(static_cast<int32_t>(TrafficLaneManager::ActionWhenFar::DisableSceneObject), 1);
  EXPECT_EQ(static_cast<int32_t>(TrafficLaneManager::UpdateModes::PerFrame), 0);
  EXPECT_EQ(static_cast<int32_t>(TrafficLaneManager::UpdateModes::PerPhysicsStep), 1);
  EXPECT_EQ(static_cast<int32_t>(TrafficLaneManager::BlockageType::Player), 0);
  EXPECT_EQ(static_cast<int32_t>(TrafficLaneManager::BlockageType::AI), 1);
  EXPECT_EQ(static_cast<int32_t>(TrafficLaneManager::BlockageType::PlayerSiren), 2);
  EXPECT_EQ(static_cast<int32_t>(TrafficLaneManager::BlockageType::None), 3);
  // Checked at compile time: a changed underlying size breaks the build, not just this test.
  static_assert(sizeof(BlockageType) == 4 && sizeof(ActionWhenHit) == 4);
}

TEST(TrafficRecordsTest, NetworkRecordsStartEmptyAndOrdinary) {
  MapTrafficData map;
  EXPECT_EQ(map.RoadCount, 0);
  EXPECT_TRUE(map.RoadData.empty());

  TrafficRoadData road;
  // -1 marks a road outside any intersection. 0 cannot serve for that, since ids from 0 upwards
  // count as intersections.
  EXPECT_EQ(road.IntersectionID, -1);
  EXPECT_FALSE(road.RoadClosed);
  EXPECT_EQ(road.LaneCount, 0);
  EXPECT_TRUE(road.Lanes.empty());
  EXPECT_FALSE(road.RoadObj);

  TrafficLaneData lane;
  EXPECT_EQ(lane.JointLaneCount, 0);
  EXPECT_EQ(lane.RoadID, 0);
  EXPECT_FALSE(lane.WaitForClearIntersection);
  EXPECT_FALSE(lane.DontWaitForThisLane);
  EXPECT_EQ(lane.TotalActiveAIVehicles, 0);
  EXPECT_EQ(lane.TotalInactiveAIVehicles, 0);
  EXPECT_TRUE(lane.JointLanes.empty());
  EXPECT_TRUE(lane.ActiveAIVehicles.empty());
  EXPECT_FALSE(lane.Bezier);

  // Two different numbers, so swapped constructor arguments would be caught: the road comes first,
  // then the lane.
  JointLaneData joint(4, 1);
  EXPECT_EQ(joint.RoadID, 4);
  EXPECT_EQ(joint.LaneID, 1);
}

TEST(TrafficRecordsTest, ALaneRecordTakesItsFourValuesAndStartsUnblockedWithTimersAtZero) {
  // All four values differ, so a mix-up between parameters shows. 0.25 and 1.0 are exact in
  // binary, which lets the checks below use plain equality.
  AIVehicleLaneData record(7, 0.25f, 1.0f, 4);
  EXPECT_EQ(record.VehicleID, 7);
  EXPECT_EQ(record.VehicleProgress, 0.25f);
  EXPECT_EQ(record.VehicleSpeed, 1.0f);
  EXPECT_EQ(record.CalculationMode, 4);
  // Needs an explicit initial value, because zero would mean blocked by the player.
  EXPECT_EQ(record.LastBlockageReason, BlockageType::None);
  EXPECT_EQ(record.TimeUntilNextProgressCheck, 0.0f);
  EXPECT_EQ(record.TimeUntilNextDistanceCheck, 0.0f);
  EXPECT_EQ(record.TimeUntilHornCanBeUsedAgain, 0.0f);
}

TEST(TrafficRecordsTest, AVehicleRecordBuiltFromItsPartsIsOnTheRoad) {
  test::HeadlessRuntime rt;
  SceneObject* car = nullptr;
  rt.Load("S", [&](Scene& s) { car = &s.CreateObject("Car"); });
  // The car doubles as its own single wheel, enough to show that the list reaches the record; the
  // last three parts are left empty.
  VehicleTrafficData record(Ref<SceneObject>(car), {Ref<SceneObject>(car)}, {}, {}, {});
  EXPECT_TRUE(record.IsOnRoad);
  EXPECT_EQ(record.VehicleObj.get(), car);
  EXPECT_EQ(record.Wheels.size(), 1u);
  EXPECT_FALSE(record.IsChangingLane);
  EXPECT_FALSE(record.IsAllowedOffRoadMovement);
  EXPECT_EQ(record.Speed, 0.0f);
  EXPECT_EQ(record.RaycastUpVector, Vector3::zero());
  EXPECT_EQ(record.LastTargetPosition, Vector3::zero());

  VehicleTrafficData templateEntry;  // a template entry needs only its object
  // The opposite of the constructor that takes parts: a default-built record is off the road until
  // something sets the flag.
  EXPECT_FALSE(templateEntry.IsOnRoad);
  EXPECT_FALSE(templateEntry.VehicleObj);
}

TEST(TrafficRecordsTest, TheVehicleReferenceFindsItsPartsOnItsOwnObjectWhenItWakes) {
  test::HeadlessRuntime rt;
  VehicleRefData* ref = nullptr;
  SceneObject* body = nullptr;
  rt.Load("S", [&](Scene& s) {
    SceneObject& car = s.CreateObject("Car");
    // Two children, so the check on ColliderObj shows that Body is chosen and not Wheel.
    body = &s.CreateObject("Body", &car.node());
    s.CreateObject("Wheel", &car.node());
    car.AddComponent<Rigidbody>();
    car.AddComponent<AudioSource>().playOnAwake = false;
    // Added last, so the Rigidbody and AudioSource it looks up are already on the object whenever
    // it wakes.
    ref = &car.AddComponent<VehicleRefData>();
  });
  // The child called Wheel is not collected; the wheel list stays as it was.
  EXPECT_TRUE(ref->Wheels.empty());
  EXPECT_EQ(ref->ColliderObj.get(), body);
  EXPECT_EQ(ref->Body.get(), ref->owner().GetComponent<Rigidbody>());
  EXPECT_EQ(ref->HornAudio.get(), ref->owner().GetComponent<AudioSource>());
  EXPECT_FALSE(ref->CarHandlerScript);
}

TEST(TrafficRecordsTest, ASparkRecordStopsItsEffect) {
  test::HeadlessRuntime rt;
  SceneObject* effect = nullptr;
  rt.Load("S", [&](Scene& s) {
    effect = &s.CreateObject("Sparks");
    s.CreateObject("Glow", &effect->node()).AddComponent<ParticleSystem>();
    effect->AddComponent<ParticleSystem>();
  });
  ParticleSystem* particle = effect->GetComponent<ParticleSystem>();
  ParticleSystem* child = effect->node().GetChild(0)->owner().GetComponent<ParticleSystem>();
  // Without this precondition, the check that the effect has stopped could pass on one that never
  // ran.
  ASSERT_TRUE(particle->isPlaying());
  // Construction alone does the stopping, and it reaches the particle system on the child object
  // too.
  SparkData spark(*effect);
  EXPECT_EQ(spark.Obj.get(), effect);
  EXPECT_EQ(spark.Particle.get(), particle);
  EXPECT_FALSE(particle->isPlaying());
  EXPECT_FALSE(child->isPlaying());
}

TEST(TrafficRecordsTest, TheManagerStartsWithTheGamesDefaults) {
  // Not attached to a scene object, so these are the values before any waking or loading changes
  // them.
  TrafficLaneManager m;
  EXPECT_EQ(m.TrafficActionWhenHit, ActionWhenHit::NothingIgnoreCollisions);
  EXPECT_EQ(m.TrafficActionWhenFar, ActionWhenFar::MoveInactiveUnderground);
  EXPECT_EQ(m.UpdateMovementOn, UpdateModes::PerFrame);
  EXPECT_EQ(m.UpdateCalculationsOn, UpdateModes::PerFrame);
  EXPECT_EQ(m.DistanceBetweenVehicles, 10.0f);
  EXPECT_EQ(m.AveragePlayerMass, 1000.0f);
  EXPECT_TRUE(m.StopForOffRoadCars);
  EXPECT_FALSE(m.ShortRoadOptimization);
  EXPECT_FALSE(m.OnlyRaycastWhenActivated);
  EXPECT_FALSE(m.NeverRaycast);
  EXPECT_FALSE(m.EditorDebugMode);
  EXPECT_EQ(m.MapCount, 0);
  EXPECT_TRUE(m.TrafficData.empty());
  EXPECT_TRUE(m.CarTemplates.empty());
  EXPECT_TRUE(m.CarObjects.empty());
  EXPECT_EQ(m.TotalAIVehicles, 0);
  EXPECT_EQ(m.RoadLayer, 0u);
  EXPECT_EQ(m.PlayerLayer, 0u);
  EXPECT_EQ(m.AILayer, 0u);
  EXPECT_EQ(m.ObstacleLayer, 0u);
  EXPECT_FALSE(m.HitParticle.valid());
  EXPECT_FALSE(m.HitSource);
  EXPECT_FALSE(m.BigHitSound);
  EXPECT_FALSE(m.BurntMaterial);
  EXPECT_TRUE(m.SparkPool.empty());
  EXPECT_EQ(m.SparkID, 0);
  // Far below the map; vehicles whose records run on without them are parked at this point.
  EXPECT_EQ(m.DespawnCarPosition, Vector3(0, -10000, 0));
  EXPECT_EQ(m.LaneWidth, 2.0f);
  EXPECT_EQ(m.CachedActiveMap, -1);
  EXPECT_EQ(m.ActiveMapTrafficData, nullptr);
  EXPECT_TRUE(m.TrafficMonitoredTransforms.empty());
  EXPECT_EQ(m.CachedTrafficMonitoredTransformCount, 0);
  EXPECT_EQ(m.RaycastCounterFrame, 0);
  EXPECT_EQ(m.FrameCounter, 0);
  EXPECT_EQ(m.CalcMode0Count + m.CalcMode1Count + m.CalcMode2Count + m.CalcMode3Count, 0);
  EXPECT_EQ(m.RaycastsThisFrame, 0);
  EXPECT_EQ(m.MaxRaycastsPerFrame, 0);
}

TEST(TrafficRecordsTest, TheFirstManagerToWakeStaysTheInstanceAndReadsTheGraphicsTier) {
  test::HeadlessRuntime rt;
  // Set before the load, because the manager copies the tier when it wakes.
  Graphics::SetActiveTier(GraphicsTier::Tier2);
  TrafficLaneManager *first = nullptr, *second = nullptr;
  rt.Load("S", [&](Scene& s) {
    // Creation order matters: this manager must wake before the second one to claim Instance.
    first = &s.CreateObject("Traffic").AddComponent<TrafficLaneManager>();
    second = &s.CreateObject("Traffic 2").AddComponent<TrafficLaneManager>();
  });
  EXPECT_EQ(TrafficLaneManager::Instance.get(), first);
  // The later manager is neither made the instance nor destroyed.
  EXPECT_TRUE(second->alive());
  EXPECT_EQ(first->CachedGraphicsTier, GraphicsTier::Tier2);
  Destroy(first->owner());
  // Destruction takes effect during the frame, so Instance is read only afterwards. It then
  // becomes empty and does not pass to the surviving second manager.
  rt.Frames(1);
  EXPECT_FALSE(TrafficLaneManager::Instance);
  // The tier is global and outlives this runtime, so it is set again for tests that run later in
  // the same process. The checks above are all EXPECTs, so a failed one does not skip this line.
  Graphics::SetActiveTier(GraphicsTier::Tier3);
}

}  // namespace
}  // namespace pc
