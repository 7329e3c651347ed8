#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Component.h"
#include "platform/math/Vector3.h"
#include "platform/render/Color.h"

namespace pc {

enum class ParticleSystemSimulationSpace { Local, World };
enum class ParticleSystemStopBehavior { StopEmittingAndClear, StopEmitting };

// A number of particles emitted at once, `time` seconds into each cycle.
struct ParticleBurst {
  float time = 0.0f;  // [Units: s]
  int count = 10;
};

// One live particle, in the system's simulation space.
struct Particle {
  Vector3 position;
  Vector3 velocity;  // [Units: m/s]
  Color color;
  float size = 1.0f;               // [Units: m]
  float remainingLifetime = 0.0f;  // [Units: s]
  float startLifetime = 0.0f;      // [Units: s]
};

// What the renderer needs to draw one particle as a camera-facing quad.
struct ParticleBillboard {
  Vector3 position;  // world space
  Color color;
  float size = 1.0f;
};

// A cheap CPU particle effect (smoke, fire, sparks, explosions). Particles are
// emitted over time and in bursts from a cone along the node's +z, live for
// their lifetime and fall by gravity × gravityModifier. Simulated in Update on
// the scaled clock, so a time scale of 0 freezes it. Each system draws its
// random numbers from its own generator, leaving the game's Random alone.
class ParticleSystem : public Component {
 public:
  static constexpr int kMaxParticles = 500;  // hard cap per system, whatever maxParticles says

  struct MainModule {
    float duration = 5.0f;  // [Units: s] one emission cycle
    bool loop = true;
    float startLifetime = 5.0f;  // [Units: s]
    float startSpeed = 5.0f;     // [Units: m/s]
    float startSize = 1.0f;      // [Units: m]
    Color startColor = Color::white();
    float gravityModifier = 0.0f;
    ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
    bool playOnAwake = true;  // plays each time its object becomes active
    int maxParticles = 300;   // [Limit: 0..kMaxParticles]
  };
  struct EmissionModule {
    bool enabled = true;
    float rateOverTime = 10.0f;  // [Units: particles/s] [Limit: >= 0] 0 emits nothing over time
    std::vector<ParticleBurst> bursts;
  };
  // A cone around the node's +z: particles start on a disc of `radius` and fly
  // within `angle` of the axis.
  struct ShapeModule {
    bool enabled = true;
    float angle = 25.0f;  // [Units: degrees] [Limit: 0..90]
    float radius = 1.0f;  // [Units: m]
  };

  ParticleSystem();
  ~ParticleSystem() override;

  // Authored settings, edited in place: `ps->emission.rateOverTime = 2;`.
  // Code that keeps a handle to a module holds Ref<ParticleSystem> and reads
  // the module through it.
  MainModule main;
  EmissionModule emission;
  ShapeModule shape;

  // Starts emitting from the start of a cycle. A system that is already
  // emitting carries on unchanged. With children, every particle system below
  // this object (inactive ones included) does the same.
  void Play(bool withChildren = true);
  // Stops emitting; live particles finish their lifetime unless cleared.
  void Stop(bool withChildren = true,
            ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
  // Removes the live particles; emission goes on.
  void Clear(bool withChildren = true);
  // Emits `count` particles at once, playing or not. [Limit: >= 0]
  void Emit(int count);

  // Played and not stopped since. A system whose cycle ended without looping
  // stays playing until its last particle dies, then stops by itself.
  bool isPlaying() const { return mPlaying; }
  // Playing and still inside its emission cycle (or looping).
  bool isEmitting() const { return mPlaying && !mCycleEnded; }
  bool isStopped() const { return !mPlaying && mParticles.empty(); }
  // Emitting or holding live particles; with children, any system below counts.
  bool IsAlive(bool withChildren = true) const;
  // [Units: s] position in the current cycle.
  float time() const { return mTime; }
  int particleCount() const { return static_cast<int>(mParticles.size()); }
  const std::vector<Particle>& particles() const { return mParticles; }
  // Appends one billboard per live particle, in world space.
  void GetBillboards(std::vector<ParticleBillboard>& out) const;

  // Advances the effect by `dt` seconds. Update calls it with the frame time;
  // tests and tools may call it directly.
  void Simulate(float dt);

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

 private:
  friend class RenderRegistry;
  void PlaySelf();
  void StopSelf(ParticleSystemStopBehavior behavior);
  void EmitOne();
  float NextRandom();  // [0, 1)
  int Capacity() const;

  std::vector<Particle> mParticles;
  float mTime = 0.0f;
  float mEmitCarry = 0.0f;  // fraction of a particle owed by rateOverTime
  bool mPlaying = false;
  bool mCycleEnded = false;
  uint32_t mRandomState;
  int mRegistryIndex = -1;
};

}  // namespace pc
