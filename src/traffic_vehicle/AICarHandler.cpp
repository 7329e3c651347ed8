// The behaviour's binding and its two ticks; what they drive is in
// AICarHandlerDamage.cpp (health, effects, hazards, collisions),
// AICarHandlerDriving.cpp (driving itself off-road) and AICarHandlerRejoin.cpp
// (planning the way back and handing the vehicle back to its lane).

#include "traffic_vehicle/AICarHandler.h"

#include "platform/core/SceneObject.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/MeshRenderer.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/VehicleTrafficData.h"

namespace pc {

namespace {

// Burning health falls by dt / this. [Units: s]
constexpr float kBurnDownSeconds = 20.0f;

// A missing light node gives a null object, so Setup accepts vehicles without hazard lights and
// PlaceLocal later skips them.
SceneObject* ObjectOf(SceneNode* node) {
  return node ? &node->owner() : nullptr;
}

}  // namespace

AICarHandler::AICarHandler() = default;
AICarHandler::~AICarHandler() = default;

TrafficLaneManager* AICarHandler::Manager() const {
  return Traffic();
}

// ---------------------------------------------------------------------------
// Setup

void AICarHandler::Setup(Ref<Rigidbody> NewRigidbody, VehicleTrafficData* NewVehicleData,
                         SceneNode* NewHazardsOffTransform, SceneNode* NewHazardsOnTransform) {
  SelfRigidbody = NewRigidbody;
  SelfVehicleData = NewVehicleData;

  HazardsActiveTransform = ObjectOf(NewHazardsOnTransform);
  HazardsDisabledTrasform = ObjectOf(NewHazardsOffTransform);
  // The position comes from the off light alone and serves both light objects, so whichever is
  // shown sits at the same local spot.
  HazardsActivePos = NewHazardsOffTransform ? NewHazardsOffTransform->localPosition() : Vector3::zero();
  // Collisions in the first 0.1 s of ticks after binding therefore fall under HandleCollision's
  // cooldown and are dropped.
  TimeSinceLastImpact = 0.0f;

  // A missing wheel still adds a zero entry, because steerWheel in UpdateVehicle looks the angles
  // up by index.
  Config.FrontWheelsInitalRotations.clear();
  for (const Ref<WheelCollider>& wheel : Config.FrontWheels)
    Config.FrontWheelsInitalRotations.push_back(wheel ? wheel->node().localEulerAngles() : Vector3::zero());
  Config.RearWheelsInitialRotations.clear();
  for (const Ref<WheelCollider>& wheel : Config.RearWheels)
    Config.RearWheelsInitialRotations.push_back(wheel ? wheel->node().localEulerAngles() : Vector3::zero());

  // The offset is added to the body's current centre of mass, so a second Setup on the same body
  // would shift it again.
  if (SelfRigidbody) SelfRigidbody->SetCenterOfMass(SelfRigidbody->centerOfMass() + Config.CenterOfMass);
  // Taken before UpdateVehicleStatus, which may swap in the burnt material; ResetVehicle puts this
  // list back.
  if (VehicleBodyRenderer) VehicleBodyMaterials = VehicleBodyRenderer->materials();
  UpdateVehicleStatus();
}

// ---------------------------------------------------------------------------
// The ticks

void AICarHandler::RebindBody() {
  // A vehicle parked far away may have been given a new body by the manager.
  if (!SelfRigidbody && SelfVehicleData) SelfRigidbody = SelfVehicleData->VehicleRigidbody;
}

void AICarHandler::TrafficAIUpdate(float DeltaTime) {
  RebindBody();
  // Returning here also freezes the impact timer, the hazard blinking and the health of a wreck
  // until ResetVehicle.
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
  // Burning from 0 down to the explosion at -0.5 takes 0.5 * 20 = 10 s if no further damage comes
  // in.
  if (VehicleHealth <= kFireHealth) {
    VehicleHealth -= dt / kBurnDownSeconds;
    UpdateVehicleStatus();
  }
  TrafficLaneManager* manager = Manager();
  if (manager && manager->TrafficActionWhenHit == ActionWhenHit::SmartAIDynamicallyRejoin &&
      SelfVehicleData && !SelfVehicleData->IsOnRoad) {
    UpdateAIInputs(dt);
    UpdateVehicle(dt);
    // Cast last, so the distance stored here reaches steering computed on a later tick.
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
  // The front wheels go first because UpdateRearWheels changes WantedRPM and Slip, which both
  // axles read.
  UpdateFrontWheels(DeltaTime);
  UpdateRearWheels();
}

}  // namespace pc
