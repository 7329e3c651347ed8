// The game's traffic effects, burnt material and sounds.

#include <gtest/gtest.h>

#include "TrafficVehicleWorld.h"

namespace pc::test {
namespace {

// The TrafficVehicleWorld constructor has already passed the manager to ApplyTo, so its fields can
// be read straight away. The sparks are checked only after a frame, when one that started by
// itself would already be playing.
TEST(TrafficEffects, FillTheManagersSettingsAndPoolFiveQuietSparks) {
  TrafficVehicleWorld world(ActionWhenHit::NothingIgnoreCollisions);
  TrafficLaneManager& m = *world.manager;
  EXPECT_TRUE(m.HitParticle.valid());
  EXPECT_TRUE(m.SmokeParticlesTemplate.valid());
  EXPECT_TRUE(m.FireParticlesTemplate.valid());
  EXPECT_TRUE(m.ExplosionParticlesTemplate.valid());
  ASSERT_TRUE(m.BurntMaterial);
  ASSERT_TRUE(m.BigHitSound);
  ASSERT_TRUE(m.SmallHitSound);
  EXPECT_EQ(m.BigHitSound->name(), "BigHit");
  EXPECT_EQ(m.SmallHitSound->name(), "SmallHit");
  ASSERT_TRUE(m.HitSource);
  EXPECT_FALSE(m.HitSource->isPlaying());

  ASSERT_EQ(m.SparkPool.size(), 5u);
  world.rt.Frames(1);
  for (const SparkData& spark : m.SparkPool) {
    ASSERT_TRUE(spark.Particle);
    EXPECT_FALSE(spark.Particle->isPlaying());
    EXPECT_EQ(spark.Particle->particleCount(), 0);
  }
  // No spark has been used yet, so the first slot of the pool is the one expected to emit.
  m.ActivateSparkAt({1.0f, 2.0f, 3.0f});
  world.rt.Frames(1);
  EXPECT_GT(m.SparkPool[0].Particle->particleCount(), 10);
}

// Both looping effects play from the moment they are instantiated but emit nothing at their
// initial rate, so whoever shows them has to raise rateOverTime.
TEST(TrafficEffects, SmokeAndFireWaitForTheirRateWhileAnExplosionGoesOffAtOnce) {
  TrafficVehicleWorld world(ActionWhenHit::NothingIgnoreCollisions);
  for (const Template& t : {TrafficEffects::Smoke(), TrafficEffects::Fire()}) {
    SCOPED_TRACE(t.name());
    ParticleSystem& p =
        *Instantiate(t, Vector3::zero(), Quaternion::identity()).GetComponent<ParticleSystem>();
    world.rt.Seconds(1.0f);
    EXPECT_TRUE(p.isPlaying());
    EXPECT_EQ(p.particleCount(), 0);
    // Five particles a second for one second makes about 5; the bound of 4 tolerates one that
    // falls just past the end.
    p.emission.rateOverTime = 5.0f;
    world.rt.Seconds(1.0f);
    EXPECT_GE(p.particleCount(), 4);
  }
  // Nothing sets a rate here: the particles and the single BigHit play must come from
  // instantiating the template alone.
  SceneObject& boom = Instantiate(TrafficEffects::Explosion(), Vector3::zero(), Quaternion::identity());
  world.rt.Frames(2);
  EXPECT_GT(boom.GetComponent<ParticleSystem>()->particleCount(), 40);
  EXPECT_EQ(world.audio->CountPlays("BigHit"), 1);
  world.rt.Seconds(5.0f);
  EXPECT_FALSE(boom.GetComponent<ParticleSystem>()->IsAlive(true));
}

TEST(TrafficEffects, TheFireSoundLoopsOnAChildSoTheRootsOwnSourceStaysTheHorn) {
  TrafficVehicleWorld world(ActionWhenHit::NothingIgnoreCollisions);
  TrafficCar& car = world.AddCar({0.0f, 1.0f, 0.0f});
  world.rt.Frames(1);
  ASSERT_NE(car.fireSound, nullptr);
  EXPECT_NE(&car.fireSound->owner(), car.root);
  EXPECT_TRUE(car.fireSound->loop);
  EXPECT_FALSE(car.fireSound->isPlaying());
  EXPECT_EQ(car.fireSound->clip->name(), "Fire");
  EXPECT_NE(car.root->GetComponent<VehicleRefData>()->HornAudio.get(), car.fireSound);
  // Two calls must compare equal, so cars share one burnt material.
  EXPECT_EQ(TrafficEffects::BurntMaterial(), TrafficEffects::BurntMaterial());
}

}  // namespace
}  // namespace pc::test
