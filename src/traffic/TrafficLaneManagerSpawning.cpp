// The traffic manager's outward operations: the spark pool, maps and road
// closures, the monitored nodes, one spawn attempt, and the despawn routine.

#include <string>

#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/ParticleSystem.h"
#include "traffic/AICarHandlerBase.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/VehicleRefData.h"

namespace pc {

void TrafficLaneManager::CreateSparkPool() {
  // With no HitParticle the pool stays empty, and ActivateSparkAt then returns at its range check,
  // since no SparkID is below a size of 0.
  if (!HitParticle) return;
  for (int i = 0; i < kSparkPoolSize; ++i) {
    SceneObject& spark = Instantiate(HitParticle, Vector3::zero(), Quaternion::identity());
    SparkPool.emplace_back(spark);
  }
}

// The pool works as a ring: each call uses the spark at SparkID and steps on, and index
// kSparkPoolSize - 1 is followed by 0, so later hits reuse the earliest sparks.
void TrafficLaneManager::ActivateSparkAt(const Vector3& InPos) {
  if (SparkID < 0 || SparkID >= static_cast<int32_t>(SparkPool.size())) return;
  SparkData& spark = SparkPool[static_cast<size_t>(SparkID)];
  if (spark.Obj) spark.Obj->node().SetPosition(InPos);
  // Stopped first, so a spark still burning from an earlier hit starts its burst again.
  if (spark.Particle) {
    spark.Particle->Stop(true, ParticleSystemStopBehavior::StopEmitting);
    spark.Particle->Play(true);
  }
  SparkID = SparkID >= kSparkPoolSize - 1 ? 0 : SparkID + 1;
}

// An id outside TrafficData is reported and leaves the previous map active.
void TrafficLaneManager::SetActiveMap(int32_t MapID) {
  if (MapID < 0 || MapID >= static_cast<int32_t>(TrafficData.size())) {
    ReportFault("SetActiveMap: there is no map " + std::to_string(MapID) + " (the scene has " +
                std::to_string(TrafficData.size()) + " maps)");
    return;
  }
  CachedActiveMap = MapID;
  // Points into TrafficData itself. It is set before ResetAllClosedRoads, which works on the
  // active map and would otherwise open the roads of the previous one.
  ActiveMapTrafficData = &TrafficData[static_cast<size_t>(MapID)];
  CacheLaneLengths();
  ResetAllClosedRoads();
}

void TrafficLaneManager::ResetAllClosedRoads() {
  if (!ActiveMapTrafficData) return;
  for (TrafficRoadData& road : ActiveMapTrafficData->RoadData) road.RoadClosed = false;
}

void TrafficLaneManager::CloseRoad(int32_t RoadID) {
  if (TrafficRoadData* road = FindRoad(RoadID, "CloseRoad")) road->RoadClosed = true;
}

// One id can close several roads, as all pieces of an intersection carry it; an id that matches
// none changes nothing.
void TrafficLaneManager::CloseIntersection(int32_t IntersectionID) {
  if (!ActiveMapTrafficData) {
    ReportFault("CloseIntersection: no map is active");
    return;
  }
  for (TrafficRoadData& road : ActiveMapTrafficData->RoadData)
    if (road.IntersectionID == IntersectionID) road.RoadClosed = true;
}

void TrafficLaneManager::AddMonitoredTransform(SceneNode* NewTransform) {
  if (!NewTransform) {
    ReportFault("AddMonitoredTransform: no node given");
    return;
  }
  // The owning object is stored, not the node, so removal compares owners. Adding an object twice
  // stores it twice. The cached count must follow the list, because TicksActive reads the count.
  TrafficMonitoredTransforms.emplace_back(NewTransform->owner());
  ++CachedTrafficMonitoredTransformCount;
}

void TrafficLaneManager::RemoveMonitoredTransform(SceneNode* OldTransform) {
  if (!OldTransform) return;
  const SceneObject* target = &OldTransform->owner();
  // Runs backwards so that an erase does not shift entries still to be visited. Every entry of the
  // object goes, each with its own decrement: one added twice lowers the count by 2.
  for (size_t i = TrafficMonitoredTransforms.size(); i-- > 0;) {
    if (TrafficMonitoredTransforms[i].get() != target) continue;
    TrafficMonitoredTransforms.erase(TrafficMonitoredTransforms.begin() + static_cast<std::ptrdiff_t>(i));
    --CachedTrafficMonitoredTransformCount;
  }
}

void TrafficLaneManager::ClearMonitoredTransforms() {
  TrafficMonitoredTransforms.clear();
  CachedTrafficMonitoredTransformCount = 0;
}

// Hands out the live container. A vehicle's position in it is its VehicleID, so reordering or
// erasing entries would make lane records name the wrong vehicle.
std::deque<VehicleTrafficData>& TrafficLaneManager::GetCarData() {
  return CarObjects;
}

// Makes one attempt, which may end without a vehicle: an intersection road, an occupied window or
// a watched object nearby ends it silently, while unusable data is reported. A negative ForceRoad
// or ForceLane means that the value is drawn at random.
void TrafficLaneManager::SpawnRandomTrafficVehicle(int32_t ForceRoad, int32_t ForceLane) {
  if (!ActiveMapTrafficData) {
    ReportFault("SpawnRandomTrafficVehicle: no map is active");
    return;
  }
  MapTrafficData& map = *ActiveMapTrafficData;

  // Road and lane, forced or drawn; never an intersection piece.
  int32_t roadId = ForceRoad;
  if (roadId < 0) {
    if (map.RoadCount < 1) {
      ReportFault("SpawnRandomTrafficVehicle: the active map has no roads");
      return;
    }
    roadId = Random::Range(0, map.RoadCount);
  }
  TrafficRoadData* road = FindRoad(roadId, "SpawnRandomTrafficVehicle");
  if (!road) return;
  if (road->IntersectionID >= 0) return;

  int32_t laneId = ForceLane;
  if (laneId < 0) {
    if (road->LaneCount < 1) {
      ReportFault("SpawnRandomTrafficVehicle: road " + std::to_string(roadId) + " has no lanes");
      return;
    }
    laneId = Random::Range(0, road->LaneCount);
  }
  // Tests the real size of Lanes, so it catches both a forced lane that is too high and a
  // LaneCount larger than the list.
  if (laneId >= static_cast<int32_t>(road->Lanes.size())) {
    ReportFault("SpawnRandomTrafficVehicle: road " + std::to_string(roadId) + " has no lane " +
                std::to_string(laneId) + " (it has " + std::to_string(road->Lanes.size()) + ")");
    return;
  }
  TrafficLaneData& lane = road->Lanes[static_cast<size_t>(laneId)];
  if (!lane.Bezier) {
    ReportFault("SpawnRandomTrafficVehicle: lane " + std::to_string(laneId) + " of road " +
                std::to_string(roadId) + " has no curve");
    return;
  }

  // The spacing window around the drawn progress must hold no vehicle and no player.
  const float progress = Random::Value();
  // Turns the distance into a share of the lane: a distance of 10 on a lane of length 200 gives
  // 0.05, so a progress of 0.5 passes 0.45 to the check.
  const float spacing = DistanceBetweenVehicles / LaneLength(lane);
  if (IsVehicleInProgress(lane, progress - spacing, 0, 2.0f) != BlockageType::None) return;

  // Nothing appears within sight of the player: the test is on the lane's start,
  // where the vehicle is created, not on its progress point.
  const Vector3 spawnPosition = lane.Bezier->GetPosition(0.0f, true);
  for (const Ref<SceneObject>& watched : TrafficMonitoredTransforms)
    if (watched &&
        (watched->node().position() - spawnPosition).sqrMagnitude() < kSpawnKeepAway * kSpawnKeepAway)
      return;

  // The template is picked and built before any record is made, so a missing or
  // broken template leaves nothing behind.
  if (CarTemplates.empty()) {
    ReportFault("SpawnRandomTrafficVehicle: there are no car templates to spawn from");
    return;
  }
  const int templateIndex = Random::Range(0, static_cast<int>(CarTemplates.size()));
  const Template& recipe = CarTemplates[static_cast<size_t>(templateIndex)].VehicleTemplate;
  if (!recipe) {
    ReportFault("SpawnRandomTrafficVehicle: car template " + std::to_string(templateIndex) + " is empty");
    return;
  }
  SceneObject& vehicle = Instantiate(recipe, spawnPosition, lane.Bezier->GetDirection(0.0f));
  VehicleRefData* parts = vehicle.GetComponent<VehicleRefData>();
  if (!parts || !parts->Body || !parts->CarHandlerScript) {
    ReportFault("SpawnRandomTrafficVehicle: car template '" + recipe.name() +
                "' lacks its VehicleRefData, rigid body or AICarHandler");
    // Switched off first, because a destroyed object stays in the scene until the end of the
    // frame.
    vehicle.SetActive(false);
    Destroy(vehicle);
    return;
  }

  // The id is the index the record will get in CarObjects: with 12 vehicles present it is 12.
  // Nothing may be added to CarObjects before the emplace_back below. The lane record and both
  // totals change together, as ValidateTraffic compares them.
  const int32_t vehicleId = static_cast<int32_t>(CarObjects.size());
  lane.ActiveAIVehicles.emplace_back(vehicleId, progress, kSpawnSpeed, kUnassignedMode);
  ++lane.TotalActiveAIVehicles;
  ++TotalAIVehicles;

  // CarObjects is a deque, so appending later vehicles leaves this reference valid. The handler
  // keeps the address passed to Setup, which a reallocating vector would break.
  VehicleTrafficData& record = CarObjects.emplace_back(
      Ref<SceneObject>(vehicle), parts->Wheels, parts->HornAudio, parts->Body, parts->CarHandlerScript);
  Rigidbody& body = *record.VehicleRigidbody;
  body.SetDetectCollisions(false);
  // Scales the template's own mass; an AveragePlayerMass equal to kMassDivisor leaves it
  // unchanged.
  body.SetMass(body.mass() * AveragePlayerMass / kMassDivisor);
  record.CarHandler->Setup(record.VehicleRigidbody, &record,
                           parts->HazardLightsOff ? &parts->HazardLightsOff->node() : nullptr,
                           parts->HazardLightsOn ? &parts->HazardLightsOn->node() : nullptr);

  // The lane record was added with kUnassignedMode, so this call has to come after it, while
  // back() is still the new vehicle.
  UpdateAICalculationMode(lane.ActiveAIVehicles.back(), lane, spawnPosition);
}

void TrafficLaneManager::DespawnAllTraffic() {
  // DespawnRoutine sets the total to 0 at its start, so a repeated call that finds 0 does not
  // start a second routine.
  if (TotalAIVehicles < 1 || CachedActiveMap < 0) return;
  StartRoutine(DespawnRoutine());
}

Routine TrafficLaneManager::DespawnRoutine() {
  mDespawning = true;
  // Zeroed before the first vehicle goes: TicksActive then turns false, and the ticks leave the
  // vehicles alone while the routine spreads over several frames.
  TotalAIVehicles = 0;
  for (size_t i = 0; i < CarObjects.size(); ++i) {
    if (SceneObject* vehicle = CarObjects[i].VehicleObj.get()) Destroy(*vehicle);
    // Index 0 also meets this test. With a batch of 10 the routine waits after vehicles 0, 10 and
    // 20, so the first frame removes one vehicle and later ones ten.
    if (i % kDespawnBatch == 0) co_await NextFrame{};
  }
  // The last vehicles go at the end of this frame; their handlers still point at
  // their records until then, so the records are kept for one more frame.
  mRetiredCarObjects = std::move(CarObjects);
  // A moved-from deque has no guaranteed content, so it is emptied explicitly; the next vehicle
  // spawned then gets id 0.
  CarObjects.clear();
  if (ActiveMapTrafficData)
    for (TrafficRoadData& road : ActiveMapTrafficData->RoadData)
      for (TrafficLaneData& lane : road.Lanes) {
        lane.ActiveAIVehicles.clear();
        lane.TotalActiveAIVehicles = 0;
        lane.TotalInactiveAIVehicles = 0;
      }
  // The per-mode counters keep what they held; validation measures against that.
  mStaleModeCounts = {CalcMode0Count, CalcMode1Count, CalcMode2Count, CalcMode3Count};
  // Lowered last, once vehicles, lane records and totals agree again, because ValidateTraffic
  // resumes its vehicle checks from here.
  mDespawning = false;
}

}  // namespace pc
