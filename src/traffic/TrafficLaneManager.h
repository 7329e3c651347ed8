#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Template.h"
#include "platform/math/Vector3.h"
#include "platform/render/Graphics.h"
#include "traffic/MapTrafficData.h"
#include "traffic/SparkData.h"
#include "traffic/TrafficEnums.h"
#include "traffic/VehicleTrafficData.h"

namespace pc {

class SceneNode;
class SceneObject;
class AudioSource;
class AudioClip;
class Material;

// The component that owns the city's traffic; one per driving scene. Its fields
// hold the scene's authored settings (with the component's own defaults) and the
// manager's run-time state, in the order the game declares them.
//
// The operations below are the ones the driving scene calls. They do not drive
// traffic yet: each returns without effect, so a caller sees no vehicle, no
// active map and no monitored node.
class TrafficLaneManager : public Component {
 public:
  using ActionWhenHit = pc::ActionWhenHit;
  using ActionWhenFar = pc::ActionWhenFar;
  using UpdateModes = pc::UpdateModes;
  using BlockageType = pc::BlockageType;

  // The single manager: the first one to wake, for as long as it lives. A later
  // manager is neither registered nor destroyed.
  static Ref<TrafficLaneManager> Instance;

  TrafficLaneManager();

  // Set in the scene: how traffic reacts when the player crashes into it.
  ActionWhenHit TrafficActionWhenHit = ActionWhenHit::NothingIgnoreCollisions;
  // Set in the scene: what happens to vehicles far from every monitored node.
  ActionWhenFar TrafficActionWhenFar = ActionWhenFar::MoveInactiveUnderground;
  // Set in the scene: which tick places the vehicles.
  UpdateModes UpdateMovementOn = UpdateModes::PerFrame;
  // Set in the scene: which tick runs the movement step.
  UpdateModes UpdateCalculationsOn = UpdateModes::PerFrame;
  // Set in the scene. [Units: m] Stopping distance between vehicles along a lane
  // and the look-ahead of every blockage test.
  float DistanceBetweenVehicles = 10.0f;
  // Set in the scene. [Units: kg] A spawned vehicle's mass is scaled by this / 6000.
  float AveragePlayerMass = 1000.0f;
  // Set in the scene: a record blocks the vehicles behind it even while its
  // vehicle is off its rails.
  bool StopForOffRoadCars = true;
  // Set in the scene: a lane's placement loop ends at its first far record.
  bool ShortRoadOptimization = false;
  // Set in the scene: road ray casts only when a calculation mode is entered.
  bool OnlyRaycastWhenActivated = false;
  // Set in the scene: no road ray casts at all; heights come from the lane curves.
  bool NeverRaycast = false;
  // Set in the scene; no effect while the game runs.
  bool EditorDebugMode = false;
  // Number of maps; not read while the game runs.
  int32_t MapCount = 0;
  // Set in the scene: the traffic network of each map; the index is the map id.
  std::vector<MapTrafficData> TrafficData;
  // Set in the scene: the vehicle templates spawning picks from (only VehicleObj is read).
  std::vector<VehicleTrafficData> CarTemplates;
  // The live vehicles; a vehicle's index is its VehicleID.
  std::vector<VehicleTrafficData> CarObjects;
  // Number of live vehicles.
  int32_t TotalAIVehicles = 0;
  // Set in the scene: layer masks of the road surfaces (alignment ray casts), the
  // player, the traffic and the obstacles of off-road driving.
  uint32_t RoadLayer = 0;
  uint32_t PlayerLayer = 0;
  uint32_t AILayer = 0;
  uint32_t ObstacleLayer = 0;
  // Set in the scene: the spark effect shown where traffic is hit (five copies are pooled).
  Template HitParticle;
  // Set in the scene: plays the collision sounds at the point of impact.
  Ref<AudioSource> HitSource;
  // Set in the scene: hard crash and bump sounds.
  std::shared_ptr<AudioClip> BigHitSound;
  std::shared_ptr<AudioClip> SmallHitSound;
  // Set in the scene: the material of a destroyed vehicle.
  std::shared_ptr<Material> BurntMaterial;
  // Set in the scene: smoke, fire and explosion effects of damaged vehicles.
  Template SmokeParticlesTemplate;
  Template FireParticlesTemplate;
  Template ExplosionParticlesTemplate;
  // The pooled spark effects.
  std::vector<SparkData> SparkPool;
  // Index of the spark effect to use next [Limit: 0..4].
  int32_t SparkID = 0;
  // The device's graphics tier, read when the manager wakes; Tier1 (0) is the lowest.
  GraphicsTier CachedGraphicsTier = GraphicsTier::Tier1;
  // Parking point for far vehicles, under the map.
  Vector3 DespawnCarPosition{0.0f, -10000.0f, 0.0f};
  // [Units: m] Half-width of the band around a lane in which a monitored node
  // counts as standing in the lane.
  float LaneWidth = 2.0f;
  // Id of the active map; -1 while none is active.
  int32_t CachedActiveMap = -1;
  // The active map's network (an entry of TrafficData); none while no map is active.
  MapTrafficData* ActiveMapTrafficData = nullptr;
  // The monitored nodes (the player), held through their objects.
  std::vector<Ref<SceneObject>> TrafficMonitoredTransforms;
  // Length of TrafficMonitoredTransforms, kept alongside it.
  int32_t CachedTrafficMonitoredTransformCount = 0;
  // Not read or written while the game runs.
  int32_t RaycastCounterFrame = 0;
  int32_t FrameCounter = 0;
  // Lane records in each calculation mode (a record in mode 4 is in none).
  int32_t CalcMode3Count = 0;
  int32_t CalcMode2Count = 0;
  int32_t CalcMode1Count = 0;
  int32_t CalcMode0Count = 0;
  // Road ray casts made in the current frame, and this frame's budget.
  int32_t RaycastsThisFrame = 0;
  int32_t MaxRaycastsPerFrame = 0;

  // Registers the first manager as Instance and reads the graphics tier.
  void Awake() override;

  // Not driving traffic yet: these return without effect.
  void SetActiveMap(int32_t MapID);
  void AddMonitoredTransform(SceneNode* NewTransform);
  void RemoveMonitoredTransform(SceneNode* OldTransform);
  // One spawn attempt; never produces a vehicle yet.
  void SpawnRandomTrafficVehicle(int32_t ForceRoad, int32_t ForceLane);
  void DespawnAllTraffic();
  void ActivateSparkAt(const Vector3& InPos);
};

}  // namespace pc
