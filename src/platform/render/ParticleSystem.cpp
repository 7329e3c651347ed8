/*
 * Simulates particles on the CPU and hands them out as world-space billboards. Update passes the
 * scaled frame time to Simulate, which ages and moves the live particles first and emits
 * afterwards, so a new particle makes its first move in the following step. Play and Stop only set
 * state: emission runs while mPlaying is set and mCycleEnded is not. Particles from rate, bursts
 * and direct Emit calls all pass through EmitOne, where the capacity is enforced.
 */
#include "platform/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/math/Mathf.h"
#include "platform/render/internal/RenderRegistry.h"

namespace pc {

namespace {

constexpr float kGravity = 9.81f;      // [Units: m/s²]
constexpr float kMinDuration = 0.05f;  // [Units: s] a shorter cycle would spin on wrap-around
uint32_t gSeedCounter = 0;

}  // namespace

// The final `| 1u` keeps the state non-zero; xorshift started at zero would return zero forever.
// The counter gives systems built one after another different sequences.
ParticleSystem::ParticleSystem() : mRandomState(0x9E3779B9u * ++gSeedCounter | 1u) {}

ParticleSystem::~ParticleSystem() {
  RenderRegistry::Remove(*this);
}

void ParticleSystem::Awake() {
  RenderRegistry::Add(*this);
}

void ParticleSystem::OnEnable() {
  if (main.playOnAwake) PlaySelf();
}

// Clearing here means a re-enabled system starts empty. Without playOnAwake it then stays stopped
// until Play is called.
void ParticleSystem::OnDisable() {
  StopSelf(ParticleSystemStopBehavior::StopEmittingAndClear);
}

void ParticleSystem::Update() {
  Simulate(Time::deltaTime());
}

void ParticleSystem::Play(bool withChildren) {
  if (!withChildren) return PlaySelf();
  for (ParticleSystem* ps : owner().GetComponentsInChildren<ParticleSystem>(true)) ps->PlaySelf();
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
  if (!withChildren) return StopSelf(behavior);
  for (ParticleSystem* ps : owner().GetComponentsInChildren<ParticleSystem>(true)) ps->StopSelf(behavior);
}

void ParticleSystem::Clear(bool withChildren) {
  if (!withChildren) {
    mParticles.clear();
    return;
  }
  for (ParticleSystem* ps : owner().GetComponentsInChildren<ParticleSystem>(true)) ps->mParticles.clear();
}

void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count; ++i) EmitOne();
}

bool ParticleSystem::IsAlive(bool withChildren) const {
  if (!withChildren) return isEmitting() || !mParticles.empty();
  for (ParticleSystem* ps : owner().GetComponentsInChildren<ParticleSystem>(true))
    if (ps->isEmitting() || !ps->mParticles.empty()) return true;
  return false;
}

void ParticleSystem::PlaySelf() {
  // Tests emitting, not playing, so a one-shot whose cycle has ended can be restarted while its
  // last particles are still alive. Those particles are kept.
  if (isEmitting()) return;
  mPlaying = true;
  mCycleEnded = false;
  mTime = 0.0f;
  mEmitCarry = 0.0f;
}

void ParticleSystem::StopSelf(ParticleSystemStopBehavior behavior) {
  mPlaying = false;
  mCycleEnded = true;
  mTime = 0.0f;
  if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) mParticles.clear();
}

int ParticleSystem::Capacity() const {
  // A maxParticles of 800 gives 500, and a negative one gives 0, which blocks emission.
  return std::clamp(main.maxParticles, 0, kMaxParticles);
}

float ParticleSystem::NextRandom() {
  // xorshift32: cheap, and independent of the game's seeded generator.
  uint32_t x = mRandomState;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  mRandomState = x;
  // Keeps the top 24 bits, which a float holds exactly, and divides by 2^24. The largest result is
  // 16777215/16777216, so 1 is not reached; converting all 32 bits could round up to it.
  return static_cast<float>(x >> 8) * (1.0f / 16777216.0f);
}

void ParticleSystem::EmitOne() {
  if (particleCount() >= Capacity()) return;
  Vector3 start;
  Vector3 dir = Vector3::forward();
  if (shape.enabled) {
    float spin = NextRandom() * 2.0f * Mathf::PI;
    // The square root spreads starts evenly over the disc: a draw of 0.25 lands at half the
    // radius, which encloses a quarter of the area. Without it they would crowd the centre.
    float reach = shape.radius * std::sqrt(NextRandom());
    start = {std::cos(spin) * reach, std::sin(spin) * reach, 0.0f};
    float tilt = Mathf::Clamp(shape.angle, 0.0f, 90.0f) * Mathf::Deg2Rad * NextRandom();
    float turn = NextRandom() * 2.0f * Mathf::PI;
    // A unit vector, so startSpeed alone sets the speed. The tilt is at most 90°, which keeps z
    // from pointing backwards.
    dir = {std::sin(tilt) * std::cos(turn), std::sin(tilt) * std::sin(turn), std::cos(tilt)};
  }
  Particle p;
  if (main.simulationSpace == ParticleSystemSimulationSpace::World) {
    // World-space particles take the node's transform once, at birth, and later movement of the
    // node does not carry them along.
    p.position = node().TransformPoint(start);
    p.velocity = node().TransformDirection(dir) * main.startSpeed;
  } else {
    p.position = start;
    p.velocity = dir * main.startSpeed;
  }
  p.color = main.startColor;
  p.size = main.startSize;
  p.startLifetime = p.remainingLifetime = std::max(main.startLifetime, 0.0f);
  if (p.remainingLifetime <= 0.0f) return;
  mParticles.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
  if (dt <= 0.0f) return;

  // Age and move what is alive; order is of no interest to anyone, so the dead swap out.
  Vector3 gravity = Vector3::down() * (kGravity * main.gravityModifier);
  // Gravity points down in the world, so for local particles it is turned into the node's axes;
  // otherwise a tilted node would make them fall sideways.
  if (main.simulationSpace == ParticleSystemSimulationSpace::Local)
    gravity = node().InverseTransformDirection(gravity);
  for (size_t i = 0; i < mParticles.size();) {
    Particle& p = mParticles[i];
    p.remainingLifetime -= dt;
    if (p.remainingLifetime <= 0.0f) {
      p = mParticles.back();
      mParticles.pop_back();
      // The index stays put because the particle just swapped in from the back has not been aged
      // in this step.
      continue;
    }
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
    ++i;
  }

  if (isEmitting()) {
    const float duration = std::max(main.duration, kMinDuration);
    const float from = mTime;
    float to = from + dt;
    // The half-open range keeps a burst on a step boundary from firing in both steps. A burst at
    // time 0 fires in the first step of a cycle.
    auto burstsIn = [this](float lo, float hi) {  // bursts at times in [lo, hi)
      if (!emission.enabled) return;
      for (const ParticleBurst& b : emission.bursts)
        if (b.time >= lo && b.time < hi) Emit(b.count);
    };
    burstsIn(from, std::min(to, duration));
    float emitting = main.loop ? dt : std::max(0.0f, std::min(to, duration) - from);
    if (emission.enabled) {
      // At 10 particles/s and 0.016 s steps the carry grows by 0.16, so the first particle comes
      // on the seventh step (1.12) and 0.12 is left over. Particles refused for lack of capacity
      // are not owed later.
      mEmitCarry += std::max(emission.rateOverTime, 0.0f) * emitting;
      int n = static_cast<int>(std::floor(mEmitCarry));
      mEmitCarry -= static_cast<float>(n);
      Emit(n);
    }
    if (to >= duration) {
      if (main.loop) {
        // With a duration of 5, a step of 0.3 from 4.9 reaches 5.2 and wraps to 0.2. Bursts in
        // [4.9, 5) have fired above, and those in [0, 0.2) fire here.
        to = std::fmod(to, duration);
        burstsIn(0.0f, to);
      } else {
        mCycleEnded = true;
        to = duration;
      }
    }
    mTime = to;
  }
  if (mPlaying && mCycleEnded && mParticles.empty()) mPlaying = false;
}

void ParticleSystem::GetBillboards(std::vector<ParticleBillboard>& out) const {
  // Local positions go through the node's current transform on each call, so particles already in
  // flight follow the node.
  const bool local = main.simulationSpace == ParticleSystemSimulationSpace::Local;
  out.reserve(out.size() + mParticles.size());
  for (const Particle& p : mParticles)
    out.push_back({local ? node().TransformPoint(p.position) : p.position, p.color, p.size});
}

}  // namespace pc
