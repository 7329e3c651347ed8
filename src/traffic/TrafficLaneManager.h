#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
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
// It spawns vehicles on the lanes of the active map away from the player, moves
// their lane records along the lanes in one of its two ticks (stopping behind
// vehicles and the player, waiting at lane ends and intersections), gives every
// record a level of detail by its distance to the player, and places the
// vehicles on their lanes, set onto the road by a budget of downward ray casts.
// Everything runs on the main thread inside the engine's frame.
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
  // The live vehicles; a vehicle's index is its VehicleID. A deque, so a record
  // keeps its address while the list grows: each vehicle's behaviour holds a
  // pointer to its own record.
  std::deque<VehicleTrafficData> CarObjects;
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

  // Whether the player's siren sounds right now. The driving scene connects it to
  // the police siren; left empty, traffic never yields to a siren.
  std::function<bool()> IsPlayerSirenOn;
  // Told of every road ray cast of the alignment: where the ray starts, where it
  // hit (or its far end on a miss) and whether it hit. The traffic debug view
  // listens while it shows; empty otherwise.
  std::function<void(const Vector3& from, const Vector3& to, bool hit)> OnRoadRaycast;

  // Debug validation: with this switch on, every per-frame tick ends by checking
  // the traffic invariants (ValidateTraffic) and logs the first broken one as
  // "Traffic invariant broken: <what>". On by default in debug builds.
#ifdef NDEBUG
  static inline bool ValidateEveryFrame = false;
#else
  static inline bool ValidateEveryFrame = true;
#endif

  static constexpr int kSparkPoolSize = 5;
  // [Units: m] No vehicle is spawned on a lane whose start is closer than this to a monitored node.
  static constexpr float kSpawnKeepAway = 100.0f;
  // A spawned lane record starts at full cruising speed, in the unassigned mode 4.
  static constexpr float kSpawnSpeed = 1.0f;
  static constexpr int32_t kUnassignedMode = 4;
  // A spawned vehicle's mass is multiplied by AveragePlayerMass / this.
  static constexpr float kMassDivisor = 6000.0f;
  // The despawn routine waits a frame after vehicles 0, 20, 40, ...
  static constexpr size_t kDespawnBatch = 20;
  // Every lane length is measured with this accuracy.
  static constexpr int kLengthAccuracy = 10;
  // [Units: m] A vehicle in mode 0 or 1 makes way for the siren when the player is
  // behind it by at most this, measured along its lane, and within LaneWidth of
  // the line through it (the player is on its lane).
  static constexpr float kSirenYieldDistance = 30.0f;
  // [Units: s] A vehicle makes way for the siren at most this long; then it drives
  // on at its normal speed, even with the siren still behind it. The clock starts
  // again once the siren is no longer close behind.
  static constexpr float kSirenYieldTime = 3.0f;
  // [Units: s] Where it cannot move over, a vehicle drives on as before for this
  // long after the siren came up behind it before it slows and edges aside.
  static constexpr float kSirenYieldReaction = 0.5f;
  // Where no lane towards the kerb is free, a yielding vehicle slows (or, from a
  // standstill, speeds up) to this fraction of the cruising speed...
  static constexpr float kSirenYieldCrawl = 0.3f;
  // [Units: m] ...and edges this far towards the kerb side of its lane (half as
  // far beside a taken lane),
  static constexpr float kSirenYieldAside = 1.0f;
  // [Units: m/s] at this pace; afterwards the offset blends out as a lane change's does.
  static constexpr float kSirenYieldAsidePace = 1.5f;

  // Wake step: the first manager to wake becomes Instance; the graphics tier is
  // read and the spark pool built.
  void Awake() override;
  // The per-frame tick: resets the ray-cast budget, then runs the movement step
  // and/or the placement of every road, as UpdateCalculationsOn / UpdateMovementOn say.
  void Update() override;
  // The per-physics-step tick: the movement step when it runs per physics step,
  // then every lane record: off-road vehicles drive, vehicles are placed when
  // placement runs per physics step.
  void FixedUpdate() override;

  // Appends five copies of HitParticle to SparkPool (nothing without HitParticle).
  void CreateSparkPool();
  // Plays spark SparkID at InPos; the five sparks are used in turn.
  void ActivateSparkAt(const Vector3& InPos);

  // Makes map MapID active and opens all its roads. An id outside TrafficData
  // logs an error and changes nothing.
  void SetActiveMap(int32_t MapID);
  void ResetAllClosedRoads();
  // A closed road cannot be entered at a lane end; vehicles on it drive on.
  void CloseRoad(int32_t RoadID);
  void CloseIntersection(int32_t IntersectionID);

  // The monitored nodes (the player's marker); duplicates are kept.
  void AddMonitoredTransform(SceneNode* NewTransform);
  // Removes every entry of that node.
  void RemoveMonitoredTransform(SceneNode* OldTransform);
  void ClearMonitoredTransforms();

  // One spawn attempt on road ForceRoad, lane ForceLane (-1: drawn at random). It
  // fails quietly on an intersection road, an occupied spacing window or a lane
  // start within 100 m of a monitored node; ids outside their lists, no active
  // map and missing or broken templates log an error. A failed attempt leaves
  // nothing behind.
  void SpawnRandomTrafficVehicle(int32_t ForceRoad, int32_t ForceLane);
  // Removes all traffic over a few frames (a pause after vehicles 0, 20, 40, ...).
  void DespawnAllTraffic();
  std::deque<VehicleTrafficData>& GetCarData();

  // Whether a vehicle rides its lane (VehicleTrafficData::IsOnRoad) is the
  // manager's state: only the manager writes it. A vehicle's behaviour asks for a
  // change, and the change applies at once, inside the behaviour's own step (its
  // collision reaction, its drive back), so the rest of that step and the
  // manager's next look at the record see it.
  // The vehicle leaves its rails: the manager stops placing it.
  void RequestLeaveRoad(VehicleTrafficData& Vehicle);
  // The vehicle drove itself back: the manager places it on its lane again.
  void RequestRejoin(VehicleTrafficData& Vehicle);

  // Chooses LaneData's calculation mode from the distance between Position and
  // the nearest monitored node, reconfigures the vehicle's rigid body when the
  // mode changes (placing it on its lane in modes 0 to 2) and returns the seconds
  // until the next check.
  float UpdateAICalculationMode(AIVehicleLaneData& LaneData, TrafficLaneData& CurLane,
                                const Vector3& Position);
  // What blocks the stretch of SelectedLane from MinProgress to MinProgress +
  // spacing × DistanceMultiplier (curve-parameter units): other vehicles; in
  // modes 0 and 1 also the start of the following lanes; in mode 0 the player.
  BlockageType IsVehicleInProgress(TrafficLaneData& SelectedLane, float MinProgress, int32_t CalculationMode,
                                   float DistanceMultiplier);
  // Whether a vehicle may enter NewLane: at a lane end (IsRoadChange) by the road
  // closure, spacing and intersection rules; for a lane change sideways, when the
  // window from its progress - 2 × CarDistance (curve-parameter units) is free.
  bool CanJoinLane(TrafficLaneData& NewLane, const AIVehicleLaneData& CurVehicleLaneData, float CarDistance,
                   bool IsRoadChange);
  // The lane a joint names in the active map; null (with an error in the log)
  // for a road or lane that does not exist.
  TrafficLaneData* GetLane(const JointLaneData& Joint);

  // The first broken traffic invariant, or an empty string: counts equal the
  // lengths of their lists, every vehicle has exactly one lane record, progress
  // within 0..1, speed within 0..1 plus a step, per-mode counters match the
  // records, positions are finite.
  std::string ValidateTraffic() const;
  // The despawn routine is under way (TotalAIVehicles is 0, vehicles still go).
  bool IsDespawning() const {
    return mDespawning;
  }

 private:
  bool TicksActive() const;
  int TickRoadCount() const;
  void FrameTick(float DeltaTime);
  void PhysicsTick(float DeltaTime);
  void PlaceRoad(TrafficRoadData& road);
  void PlaceVehicle(VehicleTrafficData& car);
  Routine DespawnRoutine();

  // The record one movement step works on: the record, its vehicle, its lane
  // (road->Lanes[laneIndex]) and where it stands on it. A record that makes way
  // for the siren moves to the next lane towards the kerb mid-step; the cursor
  // follows it, and the rest of the step runs there.
  struct RecordCursor {
    TrafficRoadData* road = nullptr;
    int laneIndex = 0;
    TrafficLaneData* lane = nullptr;
    // Index of the record in lane->ActiveAIVehicles.
    int recordIndex = 0;
    AIVehicleLaneData* record = nullptr;
    VehicleTrafficData* car = nullptr;
    // [Units: m] The lane's length.
    float length = 0.0f;
    // The record's point on its lane, once located (the last placement until then).
    Vector3 position;
  };

  // The movement step of one road, and of one record in it, phase after phase.
  void UpdateAIMovement(TrafficRoadData& CurRoad, float DeltaTime);
  void StepRecord(RecordCursor& At, float DeltaTime);
  // 1. The vehicle's behaviour ticks (modes 0 to 2).
  void TickBehaviour(RecordCursor& At, float DeltaTime);
  // 2. A vehicle off its rails: its distance check, and the return to its lane
  // once it is far away. False when the step ends here (the record waits for its
  // vehicle unless vehicles drive themselves back).
  bool CheckOffRails(RecordCursor& At, float DeltaTime);
  // 3. The speed copy, the record's point on its lane and the due distance check.
  void LocateOnLane(RecordCursor& At);
  // 4. What blocks the way ahead: speed up, stop, honk, or make way for the siren.
  void TestBlockage(RecordCursor& At, float DeltaTime);
  // 5. The lane-change blend, the alignment to the road and the progress along the lane.
  void Advance(RecordCursor& At, float DeltaTime);
  // 6. At the lane's end: wait, or move into a following lane. True when the
  // record left its lane (its step ends).
  bool JoinNextLane(RecordCursor& At);
  // 7. The record's timers.
  void CountDownTimers(RecordCursor& At, float DeltaTime);
  BlockageType GetTrafficBlockState(TrafficLaneData& SelectedLane, float MinProgress, float MaxProgress);
  bool IsPlayerCloseBehind(const TrafficLaneData& lane, const AIVehicleLaneData& record,
                           const Vector3& position) const;
  // Whether the record may make way for the siren in this step: a near vehicle
  // on its rails, mid-lane on an ordinary road, not in a lane change of its own.
  bool MayYieldToSiren(const RecordCursor& At) const;
  // Making way for the siren: the lane change towards the kerb where that lane is
  // free (true: the record moved to lane laneIndex - 1, where the cursor now
  // points), otherwise the crawl at the kerb side of its lane.
  bool YieldToSiren(RecordCursor& At, float DeltaTime);
  void AlignToRoad(VehicleTrafficData& CurCarData, TrafficLaneData& CurLane,
                   AIVehicleLaneData& CurVehicleLaneData, const Vector3& WantedVehiclePosition,
                   float DeltaTime, bool ForceRaycast);

  int32_t TargetMode(float sqrDistance) const;
  float NearestMonitoredSqrDistance(const Vector3& position) const;
  int32_t* ModeCounter(int32_t mode);
  // [Units: m] A lane's length, GetLength(10, false) of its curve.
  float LaneLength(TrafficLaneData& lane) const;
  void CacheLaneLengths();
  // The record's vehicle, or null (with an error) for an id outside CarObjects.
  VehicleTrafficData* VehicleOf(const AIVehicleLaneData& record);
  TrafficRoadData* FindRoad(int32_t RoadID, const char* operation);
  // Logs an error line, once per distinct text: the ticks may meet the same bad
  // id every frame.
  void ReportFault(const std::string& text);

  bool mDespawning = false;
  // The records of the last despawn, kept until the next frame while the last
  // vehicles are destroyed.
  std::deque<VehicleTrafficData> mRetiredCarObjects;
  // The per-mode counters as the last despawn left them (they are not reset).
  std::array<int32_t, 4> mStaleModeCounts{};
  std::unordered_set<std::string> mReportedFaults;
  // The active map's lane lengths, road after road (mRoadFirstLane[r] is road r's
  // first entry): the movement step asks for them many times per frame.
  std::vector<uint32_t> mRoadFirstLane;
  std::vector<float> mLaneLengths;
};

}  // namespace pc
