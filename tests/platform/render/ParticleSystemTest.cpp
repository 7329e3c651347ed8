/*
 * Steps a parent smoke effect and its child through simulated time without a window, and checks
 * how many particles live and which play states the systems report. Each test gets a fresh scene
 * from the fixture, changes the systems' settings in place, then advances with rt.Seconds or
 * rt.Frames before reading counts. Counts under steady emission are compared with a tolerance,
 * while bursts and caps must match exactly.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "platform/render/ParticleSystem.h"

namespace pc {
namespace {

// A spark effect as the traffic uses it: a parent system with one child system.
class ParticleSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.Load("S", [this](Scene& s) {
      SceneObject& root = s.CreateObject("HitParticle");
      smoke = &root.AddComponent<ParticleSystem>();
      smoke->main.startLifetime = 1.0f;
      smoke->emission.rateOverTime = 20.0f;
      SceneObject& child = s.CreateObject("Sparks", &root.node());
      sparks = &child.AddComponent<ParticleSystem>();
      sparks->main.startLifetime = 0.5f;
    });
  }
  test::HeadlessRuntime rt;
  ParticleSystem* smoke = nullptr;
  ParticleSystem* sparks = nullptr;
};

TEST_F(ParticleSystemTest, APlayingEffectHasParticlesAndAStoppedOneEndsAfterTheirLifetime) {
  EXPECT_TRUE(smoke->isPlaying());  // plays on awake
  rt.Seconds(0.5f);
  EXPECT_TRUE(smoke->isEmitting());
  EXPECT_NEAR(smoke->particleCount(), 10, 1);  // 20 per second for half a second

  smoke->Stop();
  EXPECT_FALSE(smoke->isPlaying());
  EXPECT_FALSE(smoke->isEmitting());
  EXPECT_TRUE(smoke->IsAlive(false));  // what was emitted lives on
  rt.Seconds(0.5f);
  EXPECT_GT(smoke->particleCount(), 0);
  // 1.1 s have now passed since Stop, longer than the 1 s lifetime, so even the particle emitted
  // last has expired.
  rt.Seconds(0.6f);
  EXPECT_EQ(smoke->particleCount(), 0);
  EXPECT_TRUE(smoke->isStopped());
  EXPECT_FALSE(smoke->IsAlive());
}

TEST_F(ParticleSystemTest, PlayAndStopReachChildEffectsOnlyWhenAsked) {
  // Both systems start playing on awake, so they are silenced first. Otherwise the checks on the
  // child could not tell Play(false) from Play().
  smoke->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  EXPECT_FALSE(sparks->isPlaying());
  EXPECT_EQ(sparks->particleCount(), 0);

  smoke->Play(false);
  EXPECT_TRUE(smoke->isPlaying());
  EXPECT_FALSE(sparks->isPlaying());

  smoke->Play();
  EXPECT_TRUE(sparks->isPlaying());
  rt.Seconds(0.3f);
  EXPECT_GT(sparks->particleCount(), 0);

  smoke->Stop(false);
  EXPECT_FALSE(smoke->isPlaying());
  EXPECT_TRUE(sparks->isEmitting());
}

TEST_F(ParticleSystemTest, EmissionRateZeroStopsNewParticlesWhileTheEffectKeepsPlaying) {
  rt.Seconds(0.5f);
  const int before = smoke->particleCount();
  ASSERT_GT(before, 0);
  smoke->emission.rateOverTime = 0.0f;
  rt.Seconds(0.1f);
  EXPECT_LE(smoke->particleCount(), before);
  // With the rate at 0 for 1.1 s, every earlier particle outlives its 1 s lifetime. An empty
  // effect still counts as playing, unlike a stopped one.
  rt.Seconds(1.0f);
  EXPECT_EQ(smoke->particleCount(), 0);
  EXPECT_TRUE(smoke->isPlaying());
  EXPECT_TRUE(smoke->isEmitting());

  smoke->emission.rateOverTime = 2.0f;  // as a damaged car's smoke at health 0
  // With a 1 s lifetime the steady count equals the rate: 2 per second times 1 s gives 2.
  rt.Seconds(1.0f);
  EXPECT_NEAR(smoke->particleCount(), 2, 1);
}

TEST_F(ParticleSystemTest, AOneShotBurstEndsByItselfAndPlayRestartsIt) {
  smoke->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  smoke->main.loop = false;
  smoke->main.duration = 0.2f;
  smoke->emission.rateOverTime = 0.0f;
  // One burst of 30 at time 0. With the rate at 0, nothing else adds to the count, so it can be
  // checked exactly.
  smoke->emission.bursts = {{0.0f, 30}};
  smoke->Play(false);
  rt.Frames(1);
  EXPECT_EQ(smoke->particleCount(), 30);
  rt.Seconds(0.3f);
  EXPECT_FALSE(smoke->isEmitting());  // its cycle is over
  EXPECT_TRUE(smoke->isPlaying());    // but particles remain
  // 1.3 s after the burst, its 1 s particles are gone, and only then does the non-looping effect
  // stop playing.
  rt.Seconds(1.0f);
  EXPECT_FALSE(smoke->isPlaying());
  EXPECT_EQ(smoke->particleCount(), 0);

  smoke->Play(false);
  rt.Frames(1);
  EXPECT_EQ(smoke->particleCount(), 30);
}

TEST_F(ParticleSystemTest, ParticleCountIsCappedAndPausedTimeFreezesTheEffect) {
  smoke->main.maxParticles = 100000;
  smoke->main.startLifetime = 100.0f;
  smoke->emission.rateOverTime = 1000.0f;
  // The 100 s lifetime lets no particle expire, so only the cap limits the count. One second emits
  // about 1000, which has to reach kMaxParticles for this check to hold.
  rt.Seconds(1.0f);
  EXPECT_EQ(smoke->particleCount(), ParticleSystem::kMaxParticles);

  smoke->Clear(false);
  smoke->main.maxParticles = 40;
  rt.Seconds(1.0f);
  EXPECT_EQ(smoke->particleCount(), 40);

  Time::SetTimeScale(0.0f);
  std::vector<ParticleBillboard> before, after;
  smoke->GetBillboards(before);
  rt.Frames(10);
  smoke->GetBillboards(after);
  ASSERT_EQ(before.size(), after.size());
  EXPECT_EQ(before.front().position, after.front().position);
  // The time scale is set through a static call, not on the fixture, so it is put back to 1 here.
  Time::SetTimeScale(1.0f);
}

TEST_F(ParticleSystemTest, BillboardsAreInWorldSpaceWithTheStartColourAndSize) {
  smoke->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  smoke->owner().node().SetPosition({100, 0, 0});
  smoke->main.startSpeed = 0.0f;
  smoke->main.startColor = Color::grey();
  smoke->main.startSize = 2.0f;
  smoke->shape.radius = 0.0f;
  // Emit works on a stopped system, and the billboards are read without running a frame. Zero
  // speed and zero radius leave all three exactly at the node, so positions can be compared for
  // equality.
  smoke->Emit(3);
  std::vector<ParticleBillboard> b;
  smoke->GetBillboards(b);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].position, Vector3(100, 0, 0));
  EXPECT_EQ(b[0].color, Color::grey());
  EXPECT_EQ(b[0].size, 2.0f);
}

TEST_F(ParticleSystemTest, DeactivatingClearsTheEffectAndActivatingPlaysItAgain) {
  rt.Seconds(0.5f);
  // Only the parent is switched off and on. The child follows through the hierarchy.
  smoke->owner().SetActive(false);
  EXPECT_EQ(smoke->particleCount(), 0);
  EXPECT_EQ(sparks->particleCount(), 0);
  EXPECT_FALSE(smoke->isPlaying());
  smoke->owner().SetActive(true);
  EXPECT_TRUE(smoke->isPlaying());
  EXPECT_TRUE(sparks->isPlaying());
}

}  // namespace
}  // namespace pc
