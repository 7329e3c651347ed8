/*
 * Describes the look and sound of traffic crashes and hands them to the lane manager. Particle
 * effects are templates whose recipes set up a fresh object, while the burnt material and the
 * clips are shared pointers. ApplyTo puts these on a manager and gives it a hit source if it has
 * none; AddBurningSound is called separately for a vehicle. Smoke and fire start with an emission
 * rate of zero, so whoever uses them must raise it.
 */
#include "content/TrafficEffects.h"

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/ProceduralClips.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Color.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleSystem.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {

namespace {

// World-space particles, so a smoking car leaves a trail instead of dragging its smoke along.
ParticleSystem& Effect(SceneObject& root) {
  // The recipes below start from this, then set their own figures on the returned system.
  ParticleSystem& ps = root.AddComponent<ParticleSystem>();
  ps.main.simulationSpace = ParticleSystemSimulationSpace::World;
  return ps;
}

}  // namespace

Template TrafficEffects::Sparks() {
  return Template("HitSparks", [](SceneObject& root) {
    ParticleSystem& ps = Effect(root);
    ps.main.duration = 0.3f;
    ps.main.loop = false;
    // The sparks wait to be played, so a copy can be made ahead of the hit.
    ps.main.playOnAwake = false;
    // A shower of hot yellow flecks, large enough to read from the chase camera.
    ps.main.startLifetime = 0.6f;
    ps.main.startSpeed = 6.0f;
    ps.main.startSize = 0.22f;
    ps.main.startColor = Color(1.0f, 0.88f, 0.3f, 1.0f);
    ps.main.gravityModifier = 1.0f;
    // Leaves room for the burst of 50 and for 30 more if a second hit comes while the first flecks
    // still live.
    ps.main.maxParticles = 80;
    // No steady stream: the flecks come from the burst at time 0. They live 0.6 s, twice the
    // emitter's duration.
    ps.emission.rateOverTime = 0.0f;
    ps.emission.bursts = {{0.0f, 50}};
    ps.shape.angle = 90.0f;
    ps.shape.radius = 0.2f;
  });
}

Template TrafficEffects::Smoke() {
  return Template("VehicleSmoke", [](SceneObject& root) {
    ParticleSystem& ps = Effect(root);
    // Few but large, long-lived puffs: a lightly damaged car emits under one a
    // second and still trails a plume from its bonnet.
    ps.main.startLifetime = 6.0f;
    ps.main.startSpeed = 2.0f;
    ps.main.startSize = 2.6f;
    ps.main.startColor = Color::white();
    // Negative, so the puffs drift upwards instead of falling.
    ps.main.gravityModifier = -0.05f;
    // With a life of 6 s, about 10 puffs a second fill this cap; a higher rate adds no more smoke.
    ps.main.maxParticles = 60;
    ps.emission.rateOverTime = 0.0f;
    ps.shape.angle = 12.0f;
    ps.shape.radius = 0.4f;
  });
}

Template TrafficEffects::Fire() {
  return Template("VehicleFire", [](SceneObject& root) {
    ParticleSystem& ps = Effect(root);
    ps.main.startLifetime = 0.9f;
    ps.main.startSpeed = 2.5f;
    ps.main.startSize = 1.1f;
    ps.main.startColor = Color(1.0f, 0.48f, 0.1f, 1.0f);
    ps.main.gravityModifier = -0.1f;
    // The flames live 0.9 s, so this cap is reached at about 67 a second, far later than for the
    // smoke.
    ps.main.maxParticles = 60;
    ps.emission.rateOverTime = 0.0f;
    ps.shape.angle = 18.0f;
    ps.shape.radius = 0.7f;
  });
}

Template TrafficEffects::Explosion() {
  return Template("VehicleExplosion", [](SceneObject& root) {
    ParticleSystem& fireball = Effect(root);
    // Unlike the sparks, playOnAwake keeps its default here, for the fireball and for the soot.
    fireball.main.duration = 1.0f;
    fireball.main.loop = false;
    fireball.main.startLifetime = 1.1f;
    fireball.main.startSpeed = 9.0f;
    fireball.main.startSize = 2.2f;
    fireball.main.startColor = Color(1.0f, 0.62f, 0.2f, 1.0f);
    fireball.main.gravityModifier = 0.2f;
    fireball.main.maxParticles = 120;
    fireball.emission.rateOverTime = 0.0f;
    fireball.emission.bursts = {{0.0f, 80}};
    fireball.shape.angle = 90.0f;
    fireball.shape.radius = 1.0f;

    // The soot has its own colour, life and timing, so it needs a second particle system. As a
    // child of the root it belongs to the same explosion.
    SceneObject& soot = root.scene()->CreateObject("Soot", &root.node());
    ParticleSystem& smoke = Effect(soot);
    smoke.main.duration = 1.5f;
    smoke.main.loop = false;
    smoke.main.startLifetime = 3.0f;
    smoke.main.startSpeed = 3.0f;
    smoke.main.startSize = 3.0f;
    smoke.main.startColor = Color(0.15f, 0.14f, 0.13f, 1.0f);
    smoke.main.gravityModifier = -0.05f;
    smoke.main.maxParticles = 60;
    smoke.emission.rateOverTime = 0.0f;
    // Starts 0.05 s after the fireball's burst and lives 3 s, so the dark cloud hangs on for
    // almost 2 s after the flames, which last 1.1 s.
    smoke.emission.bursts = {{0.05f, 40}};
    smoke.shape.angle = 70.0f;

    // The crash sound slowed down makes the boom.
    AudioSource& boom = root.AddComponent<AudioSource>(ProceduralClips::Get(ProceduralClip::BigHit));
    // Fully positional, so the boom comes from the place of the wreck.
    boom.spatialBlend = 1.0f;
    boom.SetPitch(0.55f);
  });
}

std::shared_ptr<Material> TrafficEffects::BurntMaterial() {
  // Made at the first call and then shared: a change to this material shows on whatever wears it.
  static const std::shared_ptr<Material> burnt =
      std::make_shared<Material>("Burnt", Color(0.07f, 0.065f, 0.06f, 1.0f), ShaderKind::Lit);
  return burnt;
}

std::shared_ptr<AudioClip> TrafficEffects::BigHitSound() {
  return ProceduralClips::Get(ProceduralClip::BigHit);
}

std::shared_ptr<AudioClip> TrafficEffects::SmallHitSound() {
  return ProceduralClips::Get(ProceduralClip::SmallHit);
}

// Replaces the effects, material and sounds the manager already had, so a custom one must be set
// after this call.
void TrafficEffects::ApplyTo(TrafficLaneManager& manager) {
  manager.HitParticle = Sparks();
  manager.SmokeParticlesTemplate = Smoke();
  manager.FireParticlesTemplate = Fire();
  manager.ExplosionParticlesTemplate = Explosion();
  manager.BurntMaterial = BurntMaterial();
  manager.BigHitSound = BigHitSound();
  manager.SmallHitSound = SmallHitSound();
  // An existing hit source is kept, so a second call adds no second object. The new one is a child
  // of the manager and silent until it is played.
  if (!manager.HitSource) {
    SceneObject& obj = manager.owner().scene()->CreateObject("TrafficHitSource", &manager.node());
    AudioSource& source = obj.AddComponent<AudioSource>();
    source.playOnAwake = false;
    source.spatialBlend = 1.0f;
    manager.HitSource = source;
  }
}

// The loop is returned stopped, and the caller starts it when the fire does. Another call adds
// another child, so call it once for a vehicle and keep the reference.
AudioSource& TrafficEffects::AddBurningSound(SceneObject& vehicle) {
  // On a child: the vehicle's own audio source is its horn.
  SceneObject& obj = vehicle.scene()->CreateObject("FireSound", &vehicle.node());
  AudioSource& fire = obj.AddComponent<AudioSource>(ProceduralClips::Get(ProceduralClip::Fire));
  fire.loop = true;
  fire.playOnAwake = false;
  fire.spatialBlend = 1.0f;
  return fire;
}

}  // namespace pc
