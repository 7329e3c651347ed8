#include "traffic_vehicle/AICarHandler.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"
#include "platform/core/Time.h"
#include "platform/math/Mathf.h"
#include "platform/math/Quaternion.h"
#include "platform/nav/NavMesh.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Color.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/VehicleTrafficData.h"

namespace pc {

namespace {

// The planner's ground casts see every layer but "Ignore Raycast", as default casts do.
constexpr uint32_t kDefaultRaycastLayers = Layers::kAll & ~(1u << 2);
// [Units: mph per m/s]
constexpr float kMphPerMetrePerSecond = 2.23694f;
constexpr float kRadToDeg = 57.29578f;

// Collisions closer together than this are dropped. [Units: s]
constexpr float kImpactCooldown = 0.1f;
// [Units: m/s] Impact speed from which sparks fly, and from which the crash sound is the big one.
constexpr float kSparkImpactSpeed = 10.0f;
constexpr float kBigHitImpactSpeed = 30.0f;

// Burning health falls by dt / this. [Units: s]
constexpr float kBurnDownSeconds = 20.0f;
constexpr float kSmokeHealth = 0.75f;
constexpr float kFireHealth = 0.0f;
constexpr float kExplosionHealth = -0.5f;

constexpr float kRejoinDelay = 2.0f;  // [Units: s]

// Obstacle fan: sphere radius and reach. [Units: m]
constexpr float kObstacleRadius = 1.0f;
constexpr float kObstacleRange = 15.0f;

// Planner distances. [Units: m]
constexpr float kGroundProbeLift = 5.0f;
constexpr float kGroundProbeRange = 100.0f;
constexpr float kEndpointSampleRadius = 100.0f;
constexpr float kRoadPointSpacing = 20.0f;
constexpr float kRoadRayRange = 50.0f;
constexpr float kRoadPointSampleRadius = 50.0f;
constexpr float kEdgeSampleRadius = 10.0f;
constexpr float kRingRadius = 2.0f;
constexpr float kRingStepDegrees = 30.0f;
constexpr float kRingGroundRange = 50.0f;
constexpr float kOffMeshSampleRadius = 1.0f;
constexpr float kProbeStep = 5.0f;
constexpr int kProbeCount = 4;
constexpr float kProbeSampleRadius = 5.0f;
constexpr float kOtherEdgeMinDistance = 5.0f;
constexpr float kLanePointSampleRadius = 15.0f;
constexpr float kFinalPointLift = 3.0f;
constexpr float kFinalPointRange = 50.0f;
// Where a lane point lies across the mesh from the edge next to the off-mesh ground.
constexpr float kNearLaneFactor = 0.25f;
constexpr float kFarLaneFactor = 0.75f;
// The follower's reach onto the mesh. [Units: m]
constexpr float kFollowerSampleRadius = 150.0f;
// [Units: m] On its last leg a vehicle this close (across the ground) to its lane
// point has driven back and hands itself to the manager, whose placement then
// moves it the last few metres onto the lane.
constexpr float kArrivalDistance = 6.0f;

SceneObject* ObjectOf(SceneNode* node) {
  return node ? &node->owner() : nullptr;
}

ParticleSystem* ParticlesOf(SceneObject& obj) {
  if (ParticleSystem* p = obj.GetComponent<ParticleSystem>()) return p;
  return obj.GetComponentInChildren<ParticleSystem>(true);
}

void PlaceLocal(const Ref<SceneObject>& obj, const Vector3& localPosition) {
  if (obj) obj->node().SetLocalPosition(localPosition);
}

void SetStiffness(WheelCollider& wheel, float forward, float sideways) {
  WheelFrictionCurve f = wheel.forwardFriction();
  f.stiffness = forward;
  wheel.SetForwardFriction(f);
  WheelFrictionCurve s = wheel.sidewaysFriction();
  s.stiffness = sideways;
  wheel.SetSidewaysFriction(s);
}

}  // namespace

AICarHandler::AICarHandler() = default;
AICarHandler::~AICarHandler() = default;

TrafficLaneManager* AICarHandler::Manager() const {
  return Traffic();
}

// ---------------------------------------------------------------------------
// Setup, health and effects

void AICarHandler::Setup(Ref<Rigidbody> NewRigidbody, VehicleTrafficData* NewVehicleData,
                         SceneNode* NewHazardsOffTransform, SceneNode* NewHazardsOnTransform) {
  SelfRigidbody = NewRigidbody;
  SelfVehicleData = NewVehicleData;

  HazardsActiveTransform = ObjectOf(NewHazardsOnTransform);
  HazardsDisabledTrasform = ObjectOf(NewHazardsOffTransform);
  HazardsActivePos = NewHazardsOffTransform ? NewHazardsOffTransform->localPosition() : Vector3::zero();
  TimeSinceLastImpact = 0.0f;

  Config.FrontWheelsInitalRotations.clear();
  for (const Ref<WheelCollider>& wheel : Config.FrontWheels)
    Config.FrontWheelsInitalRotations.push_back(wheel ? wheel->node().localEulerAngles() : Vector3::zero());
  Config.RearWheelsInitialRotations.clear();
  for (const Ref<WheelCollider>& wheel : Config.RearWheels)
    Config.RearWheelsInitialRotations.push_back(wheel ? wheel->node().localEulerAngles() : Vector3::zero());

  if (SelfRigidbody) SelfRigidbody->SetCenterOfMass(SelfRigidbody->centerOfMass() + Config.CenterOfMass);
  if (VehicleBodyRenderer) VehicleBodyMaterials = VehicleBodyRenderer->materials();
  UpdateVehicleStatus();
}

void AICarHandler::DamageVehicle(float DamageAmount) {
  // A destroyed vehicle keeps its health until it is reset.
  if (IsDestroyed) return;
  VehicleHealth -= DamageAmount / 100.0f;
  UpdateVehicleStatus();
}

SceneObject* AICarHandler::MakeEffect(const Template& effect, const Vector3& localPosition,
                                      const Vector3& localEuler) {
  SceneObject& obj = Instantiate(effect, &node());
  obj.node().SetLocalPosition(localPosition);
  obj.node().SetLocalEulerAngles(localEuler);
  obj.node().SetLocalScale(Vector3::one());
  return &obj;
}

void AICarHandler::UpdateVehicleStatus() {
  if (IsDestroyed) return;
  TrafficLaneManager* manager = Manager();
  if (!manager) return;

  if (VehicleHealth <= kSmokeHealth && manager->SmokeParticlesTemplate.valid()) {
    if (!mSmokeObject) {
      mSmokeObject = MakeEffect(manager->SmokeParticlesTemplate, Vector3::zero(), {-90.0f, 0.0f, 0.0f});
      SmokeParticles = ParticlesOf(*mSmokeObject);
      SmokeEmission = SmokeParticles;
      SmokeMain = SmokeParticles;
    }
    if (SmokeEmission) SmokeEmission->emission.rateOverTime = (1.0f - VehicleHealth) * 2.0f;
    if (SmokeMain)
      SmokeMain->main.startColor =
          Color::Lerp(Color::white(), Color(0.5f, 0.5f, 0.5f, 1.0f), Mathf::Clamp01(1.0f - VehicleHealth));
  }

  if (VehicleHealth <= kFireHealth && manager->FireParticlesTemplate.valid()) {
    if (!mFireObject) {
      mFireObject = MakeEffect(manager->FireParticlesTemplate, {0.0f, 1.5f, 0.0f}, {-90.0f, 0.0f, 0.0f});
      FireParticles = ParticlesOf(*mFireObject);
      FireEmission = FireParticles;
    }
    if (BurningAudioSource) {
      if (!BurningAudioSource->isPlaying()) BurningAudioSource->Play();
      BurningAudioSource->SetVolume(1.0f - VehicleHealth);
    }
    if (FireEmission) FireEmission->emission.rateOverTime = (1.0f - VehicleHealth) * 5.0f;
  }

  if (VehicleHealth <= kExplosionHealth && manager->ExplosionParticlesTemplate.valid()) {
    if (!Explosion)
      Explosion = MakeEffect(manager->ExplosionParticlesTemplate, Vector3::zero(), Vector3::zero());
    OnVehicleDestroyed();
  }
}

void AICarHandler::OnVehicleDestroyed() {
  IsDestroyed = true;
  TrafficLaneManager* manager = Manager();
  if (VehicleBodyRenderer && !VehicleBodyMaterials.empty() && manager) {
    VehicleBodyRenderer->SetMaterials(std::vector<std::shared_ptr<Material>>(
        VehicleBodyRenderer->materials().size(), manager->BurntMaterial));
  }
}

void AICarHandler::ResetVehicle() {
  if (IsDestroyed && VehicleBodyRenderer && !VehicleBodyMaterials.empty())
    VehicleBodyRenderer->SetMaterials(VehicleBodyMaterials);
  VehicleHealth = 1.0f;
  IsDestroyed = false;
  SetHazardsActive(false);
  if (mSmokeObject) Destroy(*mSmokeObject);
  mSmokeObject.reset();
  SmokeParticles.reset();
  SmokeEmission.reset();
  SmokeMain.reset();
  if (mFireObject) Destroy(*mFireObject);
  mFireObject.reset();
  FireParticles.reset();
  FireEmission.reset();
  if (Explosion) Destroy(*Explosion);
  Explosion.reset();
}

// ---------------------------------------------------------------------------
// Hazard lights

void AICarHandler::SetHazardsActive(bool WantActive) {
  IsHazardsActive = WantActive;
  PlaceLocal(HazardsActiveTransform, WantActive ? HazardsActivePos : HazardsDisabledPos);
  PlaceLocal(HazardsDisabledTrasform, WantActive ? HazardsDisabledPos : HazardsActivePos);
}

void AICarHandler::UpdateHazards(float DeltaTime) {
  if (IsHazardsActive) {
    if (TimeSinceHazardsChanged >= 1.0f) {
      TimeSinceHazardsChanged = 0.0f;
      HazardsCurrentlyActive = !HazardsCurrentlyActive;
      PlaceLocal(HazardsActiveTransform, HazardsCurrentlyActive ? HazardsActivePos : HazardsDisabledPos);
      PlaceLocal(HazardsDisabledTrasform, HazardsCurrentlyActive ? HazardsDisabledPos : HazardsActivePos);
    } else {
      TimeSinceHazardsChanged += DeltaTime;
    }
  } else if (HazardsCurrentlyActive) {
    HazardsCurrentlyActive = false;
    PlaceLocal(HazardsActiveTransform, HazardsDisabledPos);
    PlaceLocal(HazardsDisabledTrasform, HazardsActivePos);
  }
}

// ---------------------------------------------------------------------------
// Collisions and leaving the rails

void AICarHandler::OnCollisionEnter(const Collision& collision) {
  HandleCollision(&collision);
}

void AICarHandler::DebugBringOffRoad() {
  HandleCollision(nullptr);
}

void AICarHandler::HandleCollision(const Collision* collision) {
  if (IsDestroyed || TimeSinceLastImpact < kImpactCooldown) return;
  TimeSinceLastImpact = 0.0f;
  TrafficLaneManager* manager = Manager();

  bool playerHit = false;
  if (collision) {
    const float impact = collision->relativeVelocity.magnitude();
    const Vector3 contact =
        collision->contacts.empty() ? node().position() : collision->contacts.front().point;
    if (impact >= kSparkImpactSpeed && manager) manager->ActivateSparkAt(contact);

    if (manager && manager->HitSource) {
      const bool big = impact >= kBigHitImpactSpeed;
      const std::shared_ptr<AudioClip>& clip = big ? manager->BigHitSound : manager->SmallHitSound;
      const float volumeScale =
          big ? Mathf::Clamp(impact / 40.0f, 0.3f, 2.0f) : Mathf::Clamp(impact / 15.0f, 0.3f, 1.0f);
      if (clip) manager->HitSource->PlayOneShot(clip, volumeScale);
      manager->HitSource->SetPitch(Random::Range(0.9f, 1.1f));
      manager->HitSource->node().SetPosition(contact);
    }

    if (manager && (manager->PlayerLayer & Layers::Bit(collision->other().layer())) != 0) {
      VehicleHealth -= impact / 100.0f;
      UpdateVehicleStatus();
      playerHit = true;
    }
  }

  if (SelfVehicleData && SelfVehicleData->IsOnRoad) DetachVehicleFromRails();
  if (playerHit) RestorePlayerVelocity();
}

void AICarHandler::DetachVehicleFromRails() {
  if (IsDestroyed) return;
  TrafficLaneManager* manager = Manager();
  const ActionWhenHit action =
      manager ? manager->TrafficActionWhenHit : ActionWhenHit::NothingIgnoreCollisions;
  switch (action) {
    case ActionWhenHit::NothingIgnoreCollisions:
      break;
    case ActionWhenHit::StopBecomePhysical:
      SetWheelCollidersActive(true);
      if (SelfVehicleData) manager->RequestLeaveRoad(*SelfVehicleData);
      SetHazardsActive(true);
      if (SelfRigidbody) {
        SelfRigidbody->SetKinematic(false);
        SelfRigidbody->SetUseGravity(true);
        SelfRigidbody->SetInterpolation(RigidbodyInterpolation::None);
      }
      break;
    case ActionWhenHit::SmartAIDynamicallyRejoin:
      SetWheelCollidersActive(true);
      if (SelfVehicleData) manager->RequestLeaveRoad(*SelfVehicleData);
      if (SelfRigidbody) {
        SelfRigidbody->SetKinematic(false);
        SelfRigidbody->SetUseGravity(true);
      }
      // A new rejoin: the last one's arrival no longer counts, and a planner
      // still running from it gives way to the new one.
      PathData.HasReachedDestination = false;
      StopPlanner();
      mPlanner = StartRoutine(InitialRejoinPathDelay());
      break;
    default:
      Log::Error("This TrafficLaneManager action when hit does is not setup on how to handle a collision!");
      break;
  }
}

void AICarHandler::OnWeaponAttack(float Damage) {
  if (IsDestroyed) return;
  VehicleHealth -= Damage * 5.0f / 100.0f;
  UpdateVehicleStatus();
  DetachVehicleFromRails();
}

void AICarHandler::RestoreAIVelocity() {
  if (!SelfRigidbody) return;
  SelfRigidbody->SetVelocity(LastVelocity);
  SelfRigidbody->SetAngularVelocity(LastAngularVelocity);
}

void AICarHandler::RestorePlayerVelocity() {
  Log::Info("Developer notice! Call RestorePlayerVelocity in your vehicle script here!");
}

// ---------------------------------------------------------------------------
// The ticks

void AICarHandler::RebindBody() {
  // A vehicle parked far away may have been given a new body by the manager.
  if (!SelfRigidbody && SelfVehicleData) SelfRigidbody = SelfVehicleData->VehicleRigidbody;
}

void AICarHandler::TrafficAIUpdate(float DeltaTime) {
  RebindBody();
  if (IsDestroyed) {
    Inputs.InputAcceleration = 0.0f;
    Inputs.InputBrake = 1.0f;
    Inputs.InputHorizontal = 0.0f;
    Inputs.InputVertical = 0.0f;
    Inputs.InputNitro = 0.0f;
    Inputs.IsHandbrakeActive = true;
    Inputs.WantedRPM = 0.0f;
    Inputs.Speed = 0.0f;
    Inputs.SpeedPercent = 0.0f;
    return;
  }
  const float dt = DeltaTime;
  TimeSinceLastImpact += dt;
  UpdateHazards(dt);
  if (VehicleHealth <= kFireHealth) {
    VehicleHealth -= dt / kBurnDownSeconds;
    UpdateVehicleStatus();
  }
  TrafficLaneManager* manager = Manager();
  if (manager && manager->TrafficActionWhenHit == ActionWhenHit::SmartAIDynamicallyRejoin &&
      SelfVehicleData && !SelfVehicleData->IsOnRoad) {
    UpdateAIInputs(dt);
    UpdateVehicle(dt);
    UpdateRaycasts();
  }
}

void AICarHandler::TrafficAIPhysicsUpdate(float DeltaTime) {
  RebindBody();
  TrafficLaneManager* manager = Manager();
  if (!manager || manager->TrafficActionWhenHit != ActionWhenHit::SmartAIDynamicallyRejoin) return;
  if (SelfRigidbody) {
    LastVelocity = SelfRigidbody->velocity();
    LastAngularVelocity = SelfRigidbody->angularVelocity();
  }
  UpdateFrontWheels(DeltaTime);
  UpdateRearWheels();
}

// ---------------------------------------------------------------------------
// Driving itself

float AICarHandler::FixDegrees(float Input) {
  while (Input < 0.0f) Input += 360.0f;
  while (Input > 360.0f) Input -= 360.0f;
  while (Input > 180.0f) Input -= 360.0f;
  return Input < 0.0f ? Input + 180.0f : Input - 180.0f;
}

void AICarHandler::AIInputCalculation(const Vector3& SourcePos, const Vector3& TargetPos, float& Distance,
                                      float DeltaTime) {
  const float dt = DeltaTime;
  Distance = Vector3::Distance(SourcePos, TargetPos);

  const float theta = std::atan2(SourcePos.z - TargetPos.z, SourcePos.x - TargetPos.x) * kRadToDeg;
  const float yaw = node().localEulerAngles().y;
  const float headingError = -FixDegrees(theta + yaw - 90.0f);

  Inputs.RaycastSpeedAdjustment = 1.0f;
  bool close = false;
  float sum = 0.0f;
  for (size_t i = 0; i < RaycastHitDistance.size(); ++i) {
    const float h = RaycastHitDistance[i];
    if (h < 0.0f) continue;
    const float c = 2.0f * AngleInc * static_cast<float>(i) / VisionAngle - 1.0f;
    float contribution;
    if (Mathf::Approximately(c, 0.0f)) {
      Inputs.RaycastSpeedAdjustment = Mathf::Clamp(h / kObstacleRange - 0.5f, -1.0f, 1.0f);
      if (Inputs.RaycastSpeedAdjustment <= 0.0f) {
        Inputs.RaycastSpeedAdjustment += 0.25f;
        if (Inputs.RaycastSpeedAdjustment >= 0.0f) Inputs.RaycastSpeedAdjustment = 0.0f;
      }
      close = h <= 10.0f;
      const float s = Inputs.InputHorizontal > 0.0f ? 0.25f : -0.25f;
      contribution = (s - c) * (1.0f - h / 30.0f);
    } else if (c > 0.0f) {
      contribution = Mathf::Clamp(c - 1.1f, -1.0f, 0.0f);
    } else {
      contribution = Mathf::Clamp(c + 1.1f, 0.0f, 1.0f);
    }
    sum += contribution;
  }

  // The throttle read here is still the previous tick's.
  if (Inputs.RaycastSpeedAdjustment < 0.0f || close ||
      (Inputs.InputAcceleration >= 0.1f && std::fabs(Inputs.Speed) < 5.0f)) {
    Inputs.WantToReverseTimer += dt;
    if (Inputs.WantToReverseTimer >= 2.0f) {
      Inputs.WantToReverse = true;
      Inputs.WantToReverseTimer = 5.0f;
    }
  } else if (Inputs.WantToReverse) {
    Inputs.WantToReverseTimer -= dt;
    if (Inputs.WantToReverseTimer < 0.0f) {
      Inputs.WantToReverse = false;
      Inputs.WantToReverseTimer = -8.0f;
    }
  } else {
    Inputs.WantToReverseTimer = Mathf::MoveTowards(Inputs.WantToReverseTimer, 0.0f, dt);
  }

  Inputs.RaycastHorizontalAdjustment = Mathf::Clamp(sum, -1.0f, 1.0f);
  const float adjustment = Inputs.WantToReverse ? 0.0f : Inputs.RaycastHorizontalAdjustment;
  Inputs.InputHorizontal = Mathf::Clamp(headingError / Config.MaxSteer + adjustment, -1.0f, 1.0f);

  if (Inputs.WantToReverse) {
    Inputs.InputAcceleration = -0.2f;
    Inputs.InputHorizontal = -Inputs.InputHorizontal;
  } else {
    Inputs.RaycastSpeedAdjustment = Mathf::Clamp(Inputs.RaycastSpeedAdjustment, 0.1f, 1.0f);
    const float upper = Inputs.Speed > Config.MaxSpeed ? 0.0f : 1.0f;
    Inputs.InputAcceleration =
        Mathf::Clamp(1.0f - std::fabs(2.0f * Inputs.InputHorizontal * Inputs.Speed / Config.MaxSpeed), -1.0f,
                     upper) *
        Inputs.RaycastSpeedAdjustment;
  }
}

void AICarHandler::UpdateVehicle(float DeltaTime) {
  const float dt = DeltaTime;
  if (SelfRigidbody && SelfRigidbody->constraints() == RigidbodyConstraints::FreezeRotationZ) {
    Vector3 euler = node().localEulerAngles();
    euler.z = 0.0f;
    node().SetLocalEulerAngles(euler);
  }

  const float forwardSpeed =
      SelfRigidbody ? node().InverseTransformDirection(SelfRigidbody->velocity()).z * kMphPerMetrePerSecond
                    : 0.0f;
  Inputs.Speed = Mathf::MoveTowards(Inputs.Speed, forwardSpeed, 50.0f * dt);

  for (const Ref<SceneObject>& wheel : Config.WheelTransforms)
    if (wheel) wheel->node().Rotate({Inputs.Speed * 70.0f * dt, 0.0f, 0.0f});

  // Visual steering; with exactly two wheel objects only the first one steers.
  auto steerWheel = [&](size_t index) {
    if (index >= Config.WheelTransforms.size() || index >= Config.FrontWheelsInitalRotations.size()) return;
    const Ref<SceneObject>& wheel = Config.WheelTransforms[index];
    if (!wheel) return;
    SceneNode& n = wheel->node();
    const Quaternion goal = Quaternion::Euler(
        n.localEulerAngles().x,
        Config.FrontWheelsInitalRotations[index].y + Inputs.InputHorizontal * Config.MaxSteer, 0.0f);
    n.SetLocalRotation(Quaternion::Lerp(n.localRotation(), goal, 5.0f * dt));
  };
  steerWheel(0);
  if (Config.WheelTransforms.size() > 2) steerWheel(1);

  Inputs.IsHandbrakeActive = Inputs.Speed > 30.0f && Inputs.InputAcceleration == -1.0f;
  Inputs.InputBrake = Inputs.IsHandbrakeActive ? 1.0f : 0.0f;

  if ((Inputs.InputAcceleration > 0.0f && Inputs.WantedRPM >= 0.0f) ||
      (Inputs.InputAcceleration < 0.0f && Inputs.WantedRPM <= 0.0f)) {
    Inputs.WantedRPM = Config.ForceAmount * Inputs.InputAcceleration * 0.1f + Inputs.WantedRPM * 0.9f;
  } else {
    Inputs.WantedRPM = 0.0f;
  }

  if ((Inputs.Speed > 1.0f && Inputs.InputAcceleration < 0.0f) ||
      (Inputs.Speed < -1.0f && Inputs.InputAcceleration > 0.0f)) {
    Inputs.InputBrake = 1.0f;
    Config.Slip = 0.35f;
  }

  Inputs.RPMPercent = Mathf::Clamp01(Inputs.WantedRPM / Config.ForceAmount);
  Inputs.SpeedPercent = Mathf::Clamp01(Inputs.Speed / Config.MaxSpeed);

  if (SelfRigidbody) SelfRigidbody->SetDrag(Config.Drag * Config.RigidbodyDrag);
  Config.Drag = Mathf::Lerp(Config.Drag, 1.0f, dt);

  if (Config.FrontWheels.size() >= 2 && Config.RearWheels.size() >= 2) CalculateAntiRoll();
}

void AICarHandler::UpdateRaycasts() {
  const int n = Mathf::CeilToInt(VisionAngle / AngleInc);
  if (RaycastHitDistance.empty() && n >= 1) RaycastHitDistance.assign(static_cast<size_t>(n), -1.0f);
  if (RaycastHitDistance.empty()) return;
  int k = CurRaycastId;
  if (k < 0 || k >= static_cast<int>(RaycastHitDistance.size())) k = 0;

  const float angle = AngleInc * static_cast<float>(k) - VisionAngle * 0.5f;
  const Vector3 direction = (Quaternion::AngleAxis(angle, Vector3::up()) * node().forward()).normalized();
  TrafficLaneManager* manager = Manager();
  RaycastHit hit;
  const bool found = manager && Physics::SphereCast(node().position(), kObstacleRadius, direction, hit,
                                                    kObstacleRange, manager->ObstacleLayer);
  RaycastHitDistance[static_cast<size_t>(k)] = found ? hit.distance : -1.0f;
  CurRaycastId = k + 1 >= n ? 0 : k + 1;
}

void AICarHandler::UpdateFrontWheels(float DeltaTime) {
  const float dt = DeltaTime;
  for (const Ref<WheelCollider>& ref : Config.FrontWheels) {
    WheelCollider* wheel = ref.get();
    if (!wheel) continue;
    wheel->SetMotorTorque(Inputs.WantedRPM * 0.5f);
    wheel->SetBrakeTorque(Inputs.IsHandbrakeActive ? 0.0f : Inputs.InputBrake * Config.ForceAmount);
    const float limit = Mathf::Clamp(
        (Inputs.SpeedPercent - Config.SpeedPercentLimitSteer) / (1.0f - Config.SpeedPercentLimitSteer) - 1.0f,
        Config.MaxSteerLimit, 1.0f);
    wheel->SetSteerAngle(Mathf::MoveTowardsAngle(
        wheel->steerAngle(), Inputs.InputHorizontal * Config.MaxSteer * limit, 50.0f * dt));
    SetStiffness(*wheel, Config.ForwardStiffness / Config.Slip, Config.SidewaysStiffness / Config.Slip);
  }
}

void AICarHandler::UpdateRearWheels() {
  for (const Ref<WheelCollider>& ref : Config.RearWheels) {
    WheelCollider* wheel = ref.get();
    if (!wheel) continue;
    wheel->SetMotorTorque(Inputs.WantedRPM);
    Inputs.WantedRPM *= 1.0f - Inputs.InputBrake;
    wheel->SetBrakeTorque(Inputs.InputBrake * Config.ForceAmount);
    if (Inputs.IsHandbrakeActive)
      Config.Slip = Mathf::Lerp(Config.Slip, 3.0f, Mathf::Clamp01(Inputs.InputAcceleration * 0.9f));
    else
      Config.Slip = Mathf::Lerp(Config.Slip, 1.0f, Inputs.Speed > 1.0f ? 0.002f : 0.02f);
    SetStiffness(*wheel, Config.ForwardStiffness / Config.Slip, Config.SidewaysStiffness / Config.Slip);
  }
}

void AICarHandler::CalculateAntiRoll() {
  if (!SelfRigidbody) return;
  float travelLeft = 0.0f;
  float travelRight = 0.0f;
  auto travel = [](WheelCollider& wheel, const WheelHit& hit) {
    return (-wheel.node().InverseTransformPoint(hit.point).y - wheel.radius()) / wheel.suspensionDistance();
  };
  const std::pair<WheelCollider*, WheelCollider*> pairs[2] = {
      {Config.FrontWheels[0].get(), Config.FrontWheels[1].get()},
      {Config.RearWheels[0].get(), Config.RearWheels[1].get()}};
  for (const auto& [left, right] : pairs) {
    if (!left || !right) continue;
    WheelHit hitLeft, hitRight;
    const bool groundedLeft = left->GetGroundHit(hitLeft);
    const bool groundedRight = right->GetGroundHit(hitRight);
    if (groundedLeft) travelLeft = travel(*left, hitLeft);
    if (groundedRight) travelRight = travel(*right, hitRight);
    const float force = (travelLeft - travelRight) * 100.0f;
    if (groundedLeft) SelfRigidbody->AddForceAtPosition(left->node().up() * -force, left->node().position());
    if (groundedRight)
      SelfRigidbody->AddForceAtPosition(right->node().up() * force, right->node().position());
  }
}

void AICarHandler::SetWheelCollidersActive(bool WantActive) {
  if (CacheIsWheelColliderActive == WantActive) return;
  CacheIsWheelColliderActive = WantActive;
  for (const Ref<WheelCollider>& wheel : Config.FrontWheels)
    if (wheel) wheel->SetEnabled(WantActive);
  for (const Ref<WheelCollider>& wheel : Config.RearWheels)
    if (wheel) wheel->SetEnabled(WantActive);
}

// ---------------------------------------------------------------------------
// The way back to the lane

void AICarHandler::StopPlanner() {
  if (!mPlanner.done()) StopRoutine(mPlanner);
  mPlanner = RoutineHandle();
}

Routine AICarHandler::InitialRejoinPathDelay() {
  co_await WaitForSeconds{kRejoinDelay};
  GenerateRejoinPath();
}

void AICarHandler::GenerateRejoinPath() {
  if (!SelfVehicleData) return;
  mPlanner = StartRoutine(GeneratePath(SelfVehicleData->LastTargetPosition));
}

Routine AICarHandler::GeneratePath(Vector3 Destination) {
  RejoinPlanRun& run = mPlan;
  run = RejoinPlanRun{};
  run.Destination = Destination;
  // The city's mesh can be replaced between frames: look it up after every wait.
  NavMesh* nav = NavMesh::active();
  RaycastHit hit;

  // 1. The mesh below the vehicle.
  if (!nav || !Physics::Raycast(node().position() + Vector3::up() * kGroundProbeLift, Vector3::down(), hit,
                                kGroundProbeRange, kDefaultRaycastLayers))
    co_return;
  if (!nav->SamplePosition(hit.point, kEndpointSampleRadius, run.StartPointHitNav)) co_return;
  ++run.Frames;
  co_await NextFrame{};

  // 2. The mesh below the destination.
  nav = NavMesh::active();
  if (!nav || !Physics::Raycast(Destination + Vector3::up() * kGroundProbeLift, Vector3::down(), hit,
                                kGroundProbeRange, kDefaultRaycastLayers))
    co_return;
  if (!nav->SamplePosition(hit.point, kEndpointSampleRadius, run.EndPointHitNav)) co_return;
  ++run.Frames;
  co_await NextFrame{};

  // 3. A mesh path between them.
  nav = NavMesh::active();
  if (!nav ||
      !nav->CalculatePath(run.StartPointHitNav.position, run.EndPointHitNav.position, run.TemporaryPath) ||
      run.TemporaryPath.corners.empty())
    co_return;
  ++run.Frames;
  co_await NextFrame{};

  // 4. Road points along the path, at most 20 m apart, snapped to the road and the mesh.
  const uint32_t roadMask = Layers::GetMask({"Road"});
  run.FinalPaths.clear();
  run.LastPos = run.TemporaryPath.corners[0];
  for (run.i = 1; run.i < static_cast<int>(run.TemporaryPath.corners.size()); ++run.i) {
    const Vector3 corner = run.TemporaryPath.corners[static_cast<size_t>(run.i)];
    run.WantedSplits = Mathf::CeilToInt(Vector3::Distance(run.LastPos, corner) / kRoadPointSpacing);
    run.LastY = RejoinPlanRun::kUnsetHeight;
    for (run.Split = 0; run.Split < run.WantedSplits; ++run.Split) {
      const Vector3 p = run.LastPos + (corner - run.LastPos) * static_cast<float>(run.Split) /
                                          static_cast<float>(run.WantedSplits);
      const float y = Mathf::Approximately(run.LastY, RejoinPlanRun::kUnsetHeight) ? p.y : run.LastY;
      const Vector3 origin(p.x, y, p.z);
      Vector3 point = origin;
      if (Physics::Raycast(origin, Vector3::down(), hit, kRoadRayRange, roadMask) ||
          Physics::Raycast(origin, Vector3::up(), hit, kRoadRayRange, roadMask))
        point = hit.point;
      nav = NavMesh::active();
      NavMeshHit sample;
      if (nav && nav->SamplePosition(point, kRoadPointSampleRadius, sample)) {
        run.FinalPaths.push_back(sample.position);
        run.LastY = sample.position.y;
      } else {
        Log::Error("Failed to SamplePosition D:");
      }
      ++run.Frames;
      co_await NextFrame{};
    }
    run.LastPos = corner;
  }

  // 5. Lane points: a quarter of the way across the mesh from the edge next to the off-mesh ground.
  run.PathTempStorage.clear();
  for (run.i = 0; run.i < static_cast<int>(run.FinalPaths.size()); ++run.i) {
    const Vector3 roadPoint = run.FinalPaths[static_cast<size_t>(run.i)];
    nav = NavMesh::active();
    NavMeshHit edge;
    if (!nav || !nav->FindClosestEdge(roadPoint, edge) ||
        !nav->SamplePosition(edge.position, kEdgeSampleRadius, run.ClosestEdge))
      continue;
    run.OffMeshPositions = Vector3::zero();
    run.WantedSplits = 0;
    run.LastY = 0.0f;
    run.ForwardComparedToPrevious =
        run.PathTempStorage.empty() ? -node().forward()
                                    : (run.PathTempStorage.back() - run.ClosestEdge.position).normalized();

    for (run.Split = 0; run.Split < 360; run.Split += static_cast<int>(kRingStepDegrees)) {
      const Vector3 ringPoint = run.ClosestEdge.position +
                                Quaternion::Euler(0.0f, static_cast<float>(run.Split), 0.0f) *
                                    run.ForwardComparedToPrevious * kRingRadius +
                                Vector3(0.0f, 5.0f, 0.0f);
      if (!Physics::Raycast(ringPoint, Vector3::down(), hit, kRingGroundRange, kDefaultRaycastLayers)) {
        Log::Error("Failed to hit ground alignment raycast!");
      } else {
        nav = NavMesh::active();
        NavMeshHit onMesh;
        if (nav && !nav->SamplePosition(hit.point, kOffMeshSampleRadius, onMesh)) {
          run.OffMeshPositions += hit.point;
          run.LastY += static_cast<float>(run.Split);
          ++run.WantedSplits;
        }
      }
      ++run.Frames;
      co_await NextFrame{};
    }

    if (run.WantedSplits > 0) {
      const Vector3 offMesh = run.OffMeshPositions / static_cast<float>(run.WantedSplits);
      run.MedianAngle = run.LastY / static_cast<float>(run.WantedSplits);
      run.DirToOtherEdge =
          (run.ClosestEdge.position - Vector3(offMesh.x, run.ClosestEdge.position.y, offMesh.z)).normalized();

      run.DiffEdgeFound = false;
      for (run.Split = 1; run.Split <= kProbeCount && !run.DiffEdgeFound; ++run.Split) {
        const Vector3 probe =
            run.ClosestEdge.position + run.DirToOtherEdge * (static_cast<float>(run.Split) * kProbeStep);
        nav = NavMesh::active();
        NavMeshHit probeSample, probeEdge, other;
        if (!nav || !nav->SamplePosition(probe, kProbeSampleRadius, probeSample) ||
            !nav->FindClosestEdge(probeSample.position, probeEdge) ||
            !nav->SamplePosition(probeEdge.position, kEdgeSampleRadius, other))
          continue;
        if (Vector3::Distance(run.ClosestEdge.position, other.position) < kOtherEdgeMinDistance) continue;
        run.DiffEdgeFound = true;
        const float factor = run.MedianAngle < 180.0f ? kNearLaneFactor : kFarLaneFactor;
        const Vector3 lanePoint =
            run.ClosestEdge.position + (other.position - run.ClosestEdge.position) * factor;
        NavMeshHit laneSample;
        if (nav->SamplePosition(lanePoint, kLanePointSampleRadius, laneSample)) {
          run.PathTempStorage.push_back(laneSample.position);
          ++run.Frames;
          co_await NextFrame{};
        }
      }
    }
    ++run.Frames;
    co_await NextFrame{};
    run.ClosestEdge = NavMeshHit{};
    run.OffMeshPositions = Vector3::zero();
    run.ForwardComparedToPrevious = Vector3::zero();
    run.DirToOtherEdge = Vector3::zero();
  }

  // 6. The ground below the destination ends the plan.
  if (Physics::Raycast(Destination + Vector3::up() * kFinalPointLift, Vector3::down(), hit, kFinalPointRange,
                       kDefaultRaycastLayers))
    run.PathTempStorage.push_back(hit.point);
  else
    Log::Error("Failed to raycast final point. Final point not added to path list!");

  // 7. Publish in one step, between two ticks of the follower.
  PathData.GeneratedPath = run.PathTempStorage;
  PathData.HasPathGenerated = true;
  PathData.CurPathId = 0;
  PathData.Path.reset();
  ++mPlansPublished;
  if (SelfVehicleData && !SelfVehicleData->IsOnRoad && !IsDestroyed) GenerateRejoinPath();
}

void AICarHandler::UpdateDestination() {
  PathData.CurPathId += 1;
  PathData.Path.reset();
}

void AICarHandler::UpdateAIInputs(float DeltaTime) {
  AICarVehicleData& data = PathData;
  if (!data.HasPathGenerated) return;

  if (data.HasReachedDestination) {
    if (SelfRigidbody) {
      SelfRigidbody->SetUseGravity(true);
      SelfRigidbody->SetKinematic(true);
    }
    if (TrafficLaneManager* manager = Manager(); manager && SelfVehicleData)
      manager->RequestRejoin(*SelfVehicleData);
    SetHazardsActive(false);
    SetWheelCollidersActive(false);
    data.HasPathGenerated = false;
    // The next collision is accepted at once.
    TimeSinceLastImpact = kImpactCooldown;
    ++mHandBacks;
    return;
  }

  const Vector3 position = node().position();
  if (!data.Path) {
    data.Path.emplace();
    NavMesh* nav = NavMesh::active();
    NavMeshHit start, waypoint;
    if (!nav || !nav->SamplePosition(position, kFollowerSampleRadius, start) ||
        start.position.x == Mathf::Infinity) {
      data.HasReachedDestination = true;
      return;
    }
    // A plan without a waypoint hands the vehicle back like a waypoint off the mesh.
    if (data.CurPathId < 0 || data.CurPathId >= static_cast<int>(data.GeneratedPath.size()) ||
        !nav->SamplePosition(data.GeneratedPath[static_cast<size_t>(data.CurPathId)], kFollowerSampleRadius,
                             waypoint) ||
        waypoint.position.x == Mathf::Infinity) {
      data.HasReachedDestination = true;
      return;
    }
    if (nav->CalculatePath(start.position, waypoint.position, *data.Path))
      data.CornerId = 1;
    else
      data.HasReachedDestination = true;
    return;
  }

  if (data.Path->status != NavMeshPathStatus::PathComplete || data.Path->corners.empty()) return;
  const int lastCorner = static_cast<int>(data.Path->corners.size()) - 1;
  // A leg of one corner (vehicle and waypoint on the same spot) is driven at that corner.
  const Vector3 corner = data.Path->corners[static_cast<size_t>(std::min(data.CornerId, lastCorner))];
  float distance = 0.0f;
  AIInputCalculation(position, corner, distance, DeltaTime);
  if (data.CurPathId == static_cast<int>(data.GeneratedPath.size()) - 1) {
    if (SelfVehicleData) {
      Vector3 toLane = SelfVehicleData->LastTargetPosition - position;
      toLane.y = 0.0f;
      if (toLane.magnitude() <= kArrivalDistance) data.HasReachedDestination = true;
    }
    return;
  }
  if (distance <= data.DistanceToReachWaypoint) {
    data.CornerId += 1;
    if (data.CornerId > lastCorner) UpdateDestination();
  }
}

}  // namespace pc
