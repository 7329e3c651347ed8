// Health, damage effects, hazard lights, and the collision reactions that take
// a vehicle off its rails.

#include <memory>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"
#include "platform/math/Mathf.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Color.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/VehicleTrafficData.h"
#include "traffic_vehicle/AICarHandler.h"

namespace pc {

namespace {

// [Units: m/s] Impact speed from which sparks fly, and from which the crash sound is the big one.
constexpr float kSparkImpactSpeed = 10.0f;
constexpr float kBigHitImpactSpeed = 30.0f;

// Health at which smoke shows, and at which the vehicle explodes.
constexpr float kSmokeHealth = 0.75f;
constexpr float kExplosionHealth = -0.5f;

// Looks on the object itself before its children; the result can be null, so users of the handle
// check it.
ParticleSystem* ParticlesOf(SceneObject& obj) {
  if (ParticleSystem* p = obj.GetComponent<ParticleSystem>()) return p;
  return obj.GetComponentInChildren<ParticleSystem>(true);
}

void PlaceLocal(const Ref<SceneObject>& obj, const Vector3& localPosition) {
  if (obj) obj->node().SetLocalPosition(localPosition);
}

}  // namespace

// ---------------------------------------------------------------------------
// Health and effects

void AICarHandler::DamageVehicle(float DamageAmount) {
  // A destroyed vehicle keeps its health until it is reset.
  if (IsDestroyed) return;
  // A DamageAmount of 25 takes an intact vehicle from 1 to 0.75, which is just enough for smoke to
  // show.
  VehicleHealth -= DamageAmount / 100.0f;
  UpdateVehicleStatus();
}

// The effect is parented to the vehicle so that it moves along with it. Its pose is set after
// instantiation because position and angles are meant in the vehicle's space.
SceneObject* AICarHandler::MakeEffect(const Template& effect, const Vector3& localPosition,
                                      const Vector3& localEuler) {
  SceneObject& obj = Instantiate(effect, &node());
  obj.node().SetLocalPosition(localPosition);
  obj.node().SetLocalEulerAngles(localEuler);
  obj.node().SetLocalScale(Vector3::one());
  return &obj;
}

// The three stages are separate checks, not alternatives: a single large hit down to -0.5 starts
// smoke, fire and explosion in one call. It runs on each burning tick too, so each instance is
// made once and afterwards only its rate, colour or volume is updated.
void AICarHandler::UpdateVehicleStatus() {
  if (IsDestroyed) return;
  TrafficLaneManager* manager = Manager();
  if (!manager) return;

  if (VehicleHealth <= kSmokeHealth && manager->SmokeParticlesTemplate.valid()) {
    if (!mSmokeObject) {
      mSmokeObject = MakeEffect(manager->SmokeParticlesTemplate, SmokeLocalPosition, {-90.0f, 0.0f, 0.0f});
      SmokeParticles = ParticlesOf(*mSmokeObject);
      SmokeEmission = SmokeParticles;
      SmokeMain = SmokeParticles;
    }
    // The rate is 0.5 at health 0.75, 2 at health 0 and 3 at -0.5.
    if (SmokeEmission) SmokeEmission->emission.rateOverTime = (1.0f - VehicleHealth) * 2.0f;
    // The smoke darkens from white towards mid-grey, reached at health 0; the clamp holds it there
    // while the vehicle burns.
    if (SmokeMain)
      SmokeMain->main.startColor =
          Color::Lerp(Color::white(), Color(0.5f, 0.5f, 0.5f, 1.0f), Mathf::Clamp01(1.0f - VehicleHealth));
  }

  if (VehicleHealth <= kFireHealth && manager->FireParticlesTemplate.valid()) {
    if (!mFireObject) {
      mFireObject = MakeEffect(manager->FireParticlesTemplate, FireLocalPosition, {-90.0f, 0.0f, 0.0f});
      FireParticles = ParticlesOf(*mFireObject);
      FireEmission = FireParticles;
    }
    if (BurningAudioSource) {
      if (!BurningAudioSource->isPlaying()) BurningAudioSource->Play();
      BurningAudioSource->SetVolume(1.0f - VehicleHealth);
    }
    // The rate is 5 when the fire starts at health 0 and 7.5 at -0.5.
    if (FireEmission) FireEmission->emission.rateOverTime = (1.0f - VehicleHealth) * 5.0f;
  }

  // Without an explosion template this stage is skipped, and the vehicle burns on without being
  // marked destroyed.
  if (VehicleHealth <= kExplosionHealth && manager->ExplosionParticlesTemplate.valid()) {
    if (!Explosion)
      Explosion = MakeEffect(manager->ExplosionParticlesTemplate, Vector3::zero(), Vector3::zero());
    OnVehicleDestroyed();
  }
}

void AICarHandler::OnVehicleDestroyed() {
  // From here on damage, status updates and collisions return early, so the health stays as it is
  // until ResetVehicle.
  IsDestroyed = true;
  TrafficLaneManager* manager = Manager();
  if (VehicleBodyRenderer && !VehicleBodyMaterials.empty() && manager) {
    // Each material slot gets the same burnt material; keeping the slot count keeps every part of
    // the mesh covered.
    VehicleBodyRenderer->SetMaterials(std::vector<std::shared_ptr<Material>>(
        VehicleBodyRenderer->materials().size(), manager->BurntMaterial));
  }
}

void AICarHandler::ResetVehicle() {
  // This has to come before IsDestroyed is cleared below, since only a destroyed vehicle had its
  // materials swapped.
  if (IsDestroyed && VehicleBodyRenderer && !VehicleBodyMaterials.empty())
    VehicleBodyRenderer->SetMaterials(VehicleBodyMaterials);
  VehicleHealth = 1.0f;
  IsDestroyed = false;
  SetHazardsActive(false);
  // The object is destroyed while the handle still points to it. Clearing the handles then lets
  // UpdateVehicleStatus build a new effect the next time the health falls far enough.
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
  // Lights are shown and hidden by moving them, not by switching them. This takes effect at once,
  // while the blink phase HazardsCurrentlyActive is left to UpdateHazards.
  PlaceLocal(HazardsActiveTransform, WantActive ? HazardsActivePos : HazardsDisabledPos);
  PlaceLocal(HazardsDisabledTrasform, WantActive ? HazardsDisabledPos : HazardsActivePos);
}

void AICarHandler::UpdateHazards(float DeltaTime) {
  if (IsHazardsActive) {
    // The tick that flips the lights adds no time, so a phase lasts slightly over a second: with
    // 0.25 s ticks, four count up to 1 and the fifth flips, giving 1.25 s.
    if (TimeSinceHazardsChanged >= 1.0f) {
      TimeSinceHazardsChanged = 0.0f;
      HazardsCurrentlyActive = !HazardsCurrentlyActive;
      PlaceLocal(HazardsActiveTransform, HazardsCurrentlyActive ? HazardsActivePos : HazardsDisabledPos);
      PlaceLocal(HazardsDisabledTrasform, HazardsCurrentlyActive ? HazardsDisabledPos : HazardsActivePos);
    } else {
      TimeSinceHazardsChanged += DeltaTime;
    }
  } else if (HazardsCurrentlyActive) {
    // Runs once after the hazards are cancelled in their lit phase; with the phase cleared, later
    // ticks do nothing.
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
  // Keeps the many contacts of one crash from counting several times. The timer advances only in
  // TrafficAIUpdate, so a second collision between two ticks is dropped as well.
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
      // A big hit at 30 m/s plays at 0.75 and one at 80 m/s or more at 2. A small hit is at full
      // volume from 15 m/s, and the 0.3 floor keeps light touches audible.
      const float volumeScale =
          big ? Mathf::Clamp(impact / 40.0f, 0.3f, 2.0f) : Mathf::Clamp(impact / 15.0f, 0.3f, 1.0f);
      if (clip) manager->HitSource->PlayOneShot(clip, volumeScale);
      manager->HitSource->SetPitch(Random::Range(0.9f, 1.1f));
      manager->HitSource->node().SetPosition(contact);
    }

    // Only hits by an object on a player layer cost health: 25 m/s takes 0.25. Other collisions
    // still spark, sound and take the vehicle off its rails.
    if (manager && (manager->PlayerLayer & Layers::Bit(collision->other().layer())) != 0) {
      VehicleHealth -= impact / 100.0f;
      UpdateVehicleStatus();
      playerHit = true;
    }
  }

  // Comes after the damage, so a vehicle destroyed by this very hit is not detached:
  // DetachVehicleFromRails returns early for it. One that is already off its rails keeps its
  // current planning run.
  if (SelfVehicleData && SelfVehicleData->IsOnRoad) DetachVehicleFromRails();
  if (playerHit) RestorePlayerVelocity();
}

void AICarHandler::DetachVehicleFromRails() {
  if (IsDestroyed) return;
  TrafficLaneManager* manager = Manager();
  // A missing manager counts as ignoring collisions, which is why the cases below can use manager
  // without a null check.
  const ActionWhenHit action =
      manager ? manager->TrafficActionWhenHit : ActionWhenHit::NothingIgnoreCollisions;
  switch (action) {
    case ActionWhenHit::NothingIgnoreCollisions:
      break;
    case ActionWhenHit::StopBecomePhysical:
      // The wheel colliders are enabled before the body turns dynamic, so it has wheels to stand
      // on when gravity takes hold.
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
  // Weapon damage counts fivefold: a Damage of 10 takes 0.5, so two such hits set an intact
  // vehicle on fire.
  VehicleHealth -= Damage * 5.0f / 100.0f;
  UpdateVehicleStatus();
  // Unlike a collision, this does not ask whether the vehicle is still on its rails, so in the
  // rejoin mode each further hit restarts the delay and the planning.
  DetachVehicleFromRails();
}

void AICarHandler::RestoreAIVelocity() {
  if (!SelfRigidbody) return;
  // Uses the motion recorded by the last TrafficAIPhysicsUpdate in the rejoin mode; both
  // velocities are zero if none has been recorded.
  SelfRigidbody->SetVelocity(LastVelocity);
  SelfRigidbody->SetAngularVelocity(LastAngularVelocity);
}

void AICarHandler::RestorePlayerVelocity() {
  Log::Info("Developer notice! Call RestorePlayerVelocity in your vehicle script here!");
}

}  // namespace pc
