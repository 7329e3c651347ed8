#pragma once

#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/math/Vector3.h"
#include "platform/nav/NavMeshHit.h"
#include "platform/nav/NavMeshPath.h"
#include "traffic/AICarHandlerBase.h"
#include "traffic_vehicle/AICarInputs.h"
#include "traffic_vehicle/AICarVehicleConfig.h"
#include "traffic_vehicle/AICarVehicleData.h"

namespace pc {

class AudioSource;
class Collision;
class Material;
class MeshRenderer;
class ParticleSystem;
class Rigidbody;
class SceneNode;
class SceneObject;
class Template;
class TrafficLaneManager;
struct VehicleTrafficData;

// The state of one planning run of GeneratePath, kept across its frames. Read by
// the traffic debug view and by tests; only the planner writes it.
struct RejoinPlanRun {
  // Heights not yet known read as the lowest finite float.
  static constexpr float kUnsetHeight = -3.4028235e38f;

  Vector3 Destination;
  NavMeshHit StartPointHitNav;
  NavMeshHit EndPointHitNav;
  NavMeshPath TemporaryPath;
  // Road points laid along TemporaryPath, at most 20 m apart.
  std::vector<Vector3> FinalPaths;
  Vector3 LastPos;
  // Lane points being built; published as the plan.
  std::vector<Vector3> PathTempStorage;
  // Current corner, later the current road point.
  int i = 0;
  // Road points of the current leg; later the count of off-mesh ring samples.
  int WantedSplits = 0;
  // Height of the last road point; later the sum of the off-mesh ring angles.
  float LastY = kUnsetHeight;
  // Index on the leg; later the ring angle in degrees; later the probe number.
  int Split = 0;
  NavMeshHit ClosestEdge;
  Vector3 OffMeshPositions;
  Vector3 ForwardComparedToPrevious;
  // [Units: degrees] Mean ring angle of the off-mesh samples.
  float MedianAngle = 0.0f;
  Vector3 DirToOtherEdge;
  bool DiffEdgeFound = false;
  // Frames this run has waited so far.
  int Frames = 0;
};

// The behaviour of one traffic vehicle, on every traffic template. While the
// vehicle rides its lane the traffic manager moves it and this component only
// keeps its timers, hazard lights and burning; a collision can make it a free
// physical body that, in the manager's SmartAIDynamicallyRejoin mode, drives
// itself back to its lane over the navigation mesh and hands itself back.
//
// Fields are public as the authored settings and the vehicle's state are, in
// the order the game declares them. Everything runs on the main thread: the
// manager's ticks, the collision event and this component's routines.
class AICarHandler : public AICarHandlerBase {
 public:
  AICarHandler();
  ~AICarHandler() override;

  Ref<Rigidbody> SelfRigidbody;
  // The vehicle's traffic record, held by the manager for as long as the vehicle lives.
  VehicleTrafficData* SelfVehicleData = nullptr;
  // Hazard lights requested.
  bool IsHazardsActive = false;
  // The light object shown while the hazards are on, and the one shown while they are off.
  Ref<SceneObject> HazardsActiveTransform;
  Ref<SceneObject> HazardsDisabledTrasform;
  // Current blink phase.
  bool HazardsCurrentlyActive = false;
  // Local positions at which a light object is visible, and out of sight.
  Vector3 HazardsActivePos;
  Vector3 HazardsDisabledPos{0.0f, -10000.0f, 0.0f};
  // [Units: s] Blink timer.
  float TimeSinceHazardsChanged = 0.0f;
  // Body velocities recorded each physics step while driving itself. [Units: m/s, rad/s]
  Vector3 LastVelocity;
  Vector3 LastAngularVelocity;
  // [Units: s] Since the last handled collision.
  float TimeSinceLastImpact = 0.0f;
  AICarVehicleData PathData;
  AICarVehicleConfig Config;
  AICarInputs Inputs;
  // [Units: m] Distance seen by each obstacle ray, -1 for none.
  std::vector<float> RaycastHitDistance;
  // The obstacle ray to cast next.
  int CurRaycastId = 0;
  // The state last applied to the wheel colliders; templates start with them enabled.
  bool CacheIsWheelColliderActive = true;
  // 1 intact, <= 0 burning, <= -0.5 exploded.
  float VehicleHealth = 1.0f;
  // Template: fire sound, may be absent.
  Ref<AudioSource> BurningAudioSource;
  // Smoke instance, made when first needed; its emission and main settings are
  // read through the same handle.
  Ref<ParticleSystem> SmokeParticles;
  Ref<ParticleSystem> SmokeEmission;
  Ref<ParticleSystem> SmokeMain;
  Ref<ParticleSystem> FireParticles;
  Ref<ParticleSystem> FireEmission;
  Ref<SceneObject> Explosion;
  // Template: where smoke and fire start, in the vehicle's space [Units: m]. A
  // vehicle kind puts them over its engine, where they can be seen.
  Vector3 SmokeLocalPosition;
  Vector3 FireLocalPosition{0.0f, 1.5f, 0.0f};
  // Template: the body renderer, may be absent.
  Ref<MeshRenderer> VehicleBodyRenderer;
  // The body's materials as Setup found them.
  std::vector<std::shared_ptr<Material>> VehicleBodyMaterials;
  // [Units: degrees] Width of the obstacle fan and the angle between its rays.
  float VisionAngle = 80.0f;
  float AngleInc = 20.0f;

  void OnCollisionEnter(const Collision& collision) override;

  // --- bound by the manager ---
  // Binds the vehicle once, when the manager creates it.
  void Setup(Ref<Rigidbody> NewRigidbody, VehicleTrafficData* NewVehicleData,
             SceneNode* NewHazardsOffTransform, SceneNode* NewHazardsOnTransform) override;
  // Per movement tick of the manager, with the tick's step. [Units: s]
  void TrafficAIUpdate(float DeltaTime) override;
  // Per physics step while off its rails: velocities and wheels. [Units: s]
  void TrafficAIPhysicsUpdate(float DeltaTime) override;
  // Makes the vehicle intact again: materials, health, hazards, effects.
  void ResetVehicle() override;
  void SetWheelCollidersActive(bool WantActive) override;

  // --- damage and collision reactions ---
  // [Units: health / 100] 100 empties a full vehicle.
  void DamageVehicle(float DamageAmount);
  void OnWeaponAttack(float Damage);
  // The collision reaction without a collision.
  void DebugBringOffRoad();
  void UpdateVehicleStatus();
  void OnVehicleDestroyed();
  void DetachVehicleFromRails();
  void SetHazardsActive(bool WantActive);
  void UpdateHazards(float DeltaTime);
  void RestoreAIVelocity();
  void RestorePlayerVelocity();

  // --- driving itself ---
  // Steering, throttle and reverse decision towards TargetPos; Distance gets the
  // straight-line distance between the two points. [Units: m]; DeltaTime is the
  // movement tick's step [Units: s].
  void AIInputCalculation(const Vector3& SourcePos, const Vector3& TargetPos, float& Distance,
                          float DeltaTime);
  // Turns an angle by half a turn into [-180, 180). [Units: degrees]
  static float FixDegrees(float Input);
  void UpdateVehicle(float DeltaTime);
  // One sphere cast of the obstacle fan per call.
  void UpdateRaycasts();
  void UpdateFrontWheels(float DeltaTime);
  void UpdateRearWheels();
  void CalculateAntiRoll();

  // --- the way back to the lane ---
  // Waits 2 s, then GenerateRejoinPath.
  Routine InitialRejoinPathDelay();
  // Starts a planning run to the record's LastTargetPosition.
  void GenerateRejoinPath();
  // One planning run, one step per frame.
  Routine GeneratePath(Vector3 Destination);
  // Follows the published plan and hands the vehicle back (the manager takes it
  // onto its lane again). [Units: s]
  void UpdateAIInputs(float DeltaTime);
  void UpdateDestination();

  // The current (or last) planning run.
  const RejoinPlanRun& planRun() const { return mPlan; }
  // Plans published since the vehicle was created.
  int plansPublished() const { return mPlansPublished; }
  // Hand-backs by the follower since the vehicle was created.
  int handBacks() const { return mHandBacks; }
  // A planning run or the rejoin delay is in progress.
  bool isPlanning() const { return !mPlanner.done(); }

 private:
  // Shared by the collision reactions, the ticks and the hand-back.
  // Collisions closer together than this are dropped. [Units: s]
  static constexpr float kImpactCooldown = 0.1f;
  // From this health on a vehicle burns (its health then falls by itself).
  static constexpr float kFireHealth = 0.0f;

  TrafficLaneManager* Manager() const;
  void HandleCollision(const Collision* collision);
  void RebindBody();
  void StopPlanner();
  SceneObject* MakeEffect(const Template& effect, const Vector3& localPosition, const Vector3& localEuler);

  // The smoke and fire instances (their particle effects may sit below them).
  Ref<SceneObject> mSmokeObject;
  Ref<SceneObject> mFireObject;
  RejoinPlanRun mPlan;
  RoutineHandle mPlanner;
  int mPlansPublished = 0;
  int mHandBacks = 0;
};

}  // namespace pc
