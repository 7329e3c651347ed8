// Damage, effects, hit sounds and the reactions to being hit, by ActionWhenHit.

#include <gtest/gtest.h>

#include <cmath>

#include "TrafficVehicleWorld.h"
#include "platform/render/MeshRenderer.h"

namespace pc::test {
namespace {

// Hits, weapon attacks and direct damage are fed to a traffic car in a small simulated world, and
// the resulting health, sounds, particles, materials and road state are checked. Most tests share
// a fixture whose car stays on its rails, so one car can take several hits in the same place. Its
// collisions are built by hand and passed straight to the handler, while the last test lets two
// bodies really collide. Simulated time matters throughout: a frame lasts 0.02 s, and a collision
// counts only after the 0.1 s guard has passed.
const Vector3 kCarPos{0.0f, 1.0f, 0.0f};
// Differs from the car's position on each axis, so a spark or sound placed at the car's origin
// instead of the contact fails the position checks.
const Vector3 kContact{0.3f, 0.8f, 2.1f};

class DamageTest : public ::testing::Test {
 protected:
  // The default action keeps the car kinematic on its lane after a hit. Both other bodies are made
  // kinematic and stand 10 m away, so physics brings no collision of its own into the counts.
  explicit DamageTest(ActionWhenHit action = ActionWhenHit::NothingIgnoreCollisions)
      : world(action, FlatGround) {
    car = &world.AddCar(kCarPos);
    player = &world.AddBody("Player", "Player", {0.0f, 0.6f, 10.0f});
    player->SetKinematic(true);
    prop = &world.AddBody("Bin", "Props", {10.0f, 0.6f, 0.0f});
    prop->SetKinematic(true);
    // The impact timer starts at 0 at setup: let it pass the 0.1 s guard.
    world.rt.Frames(10);
  }

  // Calls the collision handler directly, so the impact speed is exactly `speed`. The 0.1 s guard
  // still applies: a test that needs a second hit to count must run frames in between.
  void HitBy(Rigidbody& other, float speed) {
    car->handler->OnCollisionEnter(TrafficVehicleWorld::Hit(other, speed, kContact));
  }

  // Searches from the newest entry backwards and skips other clips, such as a fire sound started
  // by the same damage. Null means that neither hit clip has played.
  const AudioPlayRecord* LastHitSound() const {
    const auto& history = world.audio->history();
    for (auto it = history.rbegin(); it != history.rend(); ++it)
      if (it->clip == "BigHit" || it->clip == "SmallHit") return &*it;
    return nullptr;
  }
  int HitSounds() const { return world.audio->CountPlays("BigHit") + world.audio->CountPlays("SmallHit"); }

  TrafficVehicleWorld world;
  // These three point at objects created through `world` and are filled in the constructor body,
  // after `world` has been built.
  TrafficCar* car = nullptr;
  Rigidbody* player = nullptr;
  Rigidbody* prop = nullptr;
};

// Damage is speed / 100, so 35 leaves 0.65. From 30 up the big clip plays at speed / 40, at most
// 2: 35 gives 0.875, and 90 would give 2.25 but is capped. Below 30 the small clip plays at speed
// / 15, held between 0.3 and 1: 9 gives 0.6, 3 is raised from 0.2, and 25 is cut from 1.67. Sparks
// start at 10.
TEST_F(DamageTest, ImpactSpeedChoosesSparksSoundAndDamage) {
  struct Case {
    float speed;
    const char* clip;
    float volumeScale;
    bool sparks;
    float health;  // after the hit by the player
  };
  // The rows with 10 and 30 sit exactly on the limits and show that both are inclusive; 9 and 25
  // are on the other side of them.
  const Case cases[] = {
      {25.0f, "SmallHit", 1.0f, true, 0.75f}, {35.0f, "BigHit", 0.875f, true, 0.65f},
      {90.0f, "BigHit", 2.0f, true, 0.1f},    {9.0f, "SmallHit", 0.6f, false, 0.91f},
      {3.0f, "SmallHit", 0.3f, false, 0.97f}, {10.0f, "SmallHit", 10.0f / 15.0f, true, 0.9f},
      {30.0f, "BigHit", 0.75f, true, 0.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    // Each case needs full health, and the frames after the reset let the guard of the previous
    // case's hit run out. Without them the next hit would be dropped.
    car->handler->ResetVehicle();
    world.rt.Frames(10);
    // Stops the sparks of the case before and points the pool back at slot 0, so that `isPlaying`
    // and an index of 1 can only come from this case's hit.
    world.manager->SparkPool[0].Particle->Stop(true);
    world.manager->SparkID = 0;
    const size_t before = world.audio->history().size();

    HitBy(*player, c.speed);

    ASSERT_EQ(world.audio->history().size(), before + 1);
    const AudioPlayRecord* sound = LastHitSound();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->clip, c.clip);
    EXPECT_TRUE(sound->oneShot);
    EXPECT_NEAR(sound->volumeScale, c.volumeScale, 1e-5f);
    EXPECT_EQ(sound->source, "TrafficHitSource");
    EXPECT_EQ(world.manager->HitSource->node().position(), kContact);
    // The pitch is checked as a range, not a value: a hit may play up to a tenth above or below
    // normal pitch.
    EXPECT_GE(world.manager->HitSource->pitch(), 0.9f);
    EXPECT_LE(world.manager->HitSource->pitch(), 1.1f);

    EXPECT_EQ(world.manager->SparkPool[0].Particle->isPlaying(), c.sparks);
    EXPECT_EQ(world.manager->SparkID, c.sparks ? 1 : 0);
    if (c.sparks) {
      EXPECT_EQ(world.manager->SparkPool[0].Obj->node().position(), kContact);
    }
    EXPECT_NEAR(car->handler->VehicleHealth, c.health, 1e-5f);
  }
}

// The same speed is used for both bodies, so only the identity of the other body can explain the
// difference. The prop still makes the big hit sound but costs no health and logs no notice; the
// player takes 0.5.
TEST_F(DamageTest, HitsOnlyHurtWhenThePlayerCausesThem) {
  HitBy(*prop, 50.0f);
  EXPECT_FLOAT_EQ(car->handler->VehicleHealth, 1.0f);
  EXPECT_EQ(world.audio->CountPlays("BigHit"), 1);
  EXPECT_FALSE(world.rt.log.Contains("Developer notice!"));

  world.rt.Frames(10);
  HitBy(*player, 50.0f);
  EXPECT_FLOAT_EQ(car->handler->VehicleHealth, 0.5f);
  EXPECT_TRUE(world.rt.log.Contains(
      LogLevel::Info, "Developer notice! Call RestorePlayerVelocity in your vehicle script here!"));
}

TEST_F(DamageTest, CollisionsWithinATenthOfASecondOfTheLastAreDropped) {
  HitBy(*player, 25.0f);
  world.rt.Frames(2);  // 0.04 s later, then 0.06 s
  HitBy(*player, 25.0f);
  world.rt.Frames(1);
  HitBy(*player, 25.0f);
  EXPECT_EQ(HitSounds(), 1);
  EXPECT_FLOAT_EQ(car->handler->VehicleHealth, 0.75f);

  // A dropped collision must not restart the guard. The last dropped one came at 0.06 s, so if it
  // had restarted the timer, this hit at 0.12 s would be dropped as well.
  world.rt.Frames(3);  // 0.12 s after the first
  HitBy(*player, 25.0f);
  EXPECT_EQ(HitSounds(), 2);
  EXPECT_FLOAT_EQ(car->handler->VehicleHealth, 0.5f);
}

TEST_F(DamageTest, SmokeFollowsHealthFromThreeQuarters) {
  // Leaves health at 0.76, just above the limit for smoke; the hit of 25 after the reset lands
  // exactly on 0.75 and starts it.
  car->handler->DamageVehicle(24.0f);
  EXPECT_FALSE(car->handler->SmokeParticles);
  car->handler->ResetVehicle();

  HitBy(*player, 25.0f);  // health 0.75: smoke starts
  ASSERT_TRUE(car->handler->SmokeParticles);
  ParticleSystem& smoke = *car->handler->SmokeParticles;
  EXPECT_EQ(smoke.node().parent(), &car->root->node());
  EXPECT_EQ(smoke.node().localPosition(), Vector3::zero());
  // Compared through `DeltaAngle` because the same rotation may be read back as 270 instead of -90
  // degrees.
  EXPECT_NEAR(Mathf::DeltaAngle(smoke.node().localEulerAngles().x, -90.0f), 0.0f, 1e-3f);
  // The smoke rate is 2 × (1 - health), here 2 × 0.25, and the same 0.25 is the blend from white
  // to grey.
  EXPECT_NEAR(smoke.emission.rateOverTime, 0.5f, 1e-5f);
  EXPECT_EQ(smoke.main.startColor, Color::Lerp(Color::white(), Color::grey(), 0.25f));
  EXPECT_FALSE(car->handler->FireParticles);

  car->handler->DamageVehicle(75.0f);  // health 0: grey smoke at 2/s, fire at 5/s
  // Further damage must adjust the existing smoke rather than spawn a second system, hence the
  // comparison of addresses.
  EXPECT_EQ(car->handler->SmokeParticles.get(), &smoke);
  EXPECT_NEAR(smoke.emission.rateOverTime, 2.0f, 1e-5f);
  EXPECT_EQ(smoke.main.startColor, Color::grey());
  ASSERT_TRUE(car->handler->FireParticles);
  EXPECT_EQ(car->handler->FireParticles->node().localPosition(), Vector3(0.0f, 1.5f, 0.0f));
  EXPECT_NEAR(car->handler->FireParticles->emission.rateOverTime, 5.0f, 1e-5f);
  EXPECT_TRUE(car->fireSound->isPlaying());
  EXPECT_FLOAT_EQ(car->fireSound->volume(), 1.0f);
  EXPECT_FALSE(car->handler->IsDestroyed);
}

// One hit takes health from 0.1 to -0.6 and so passes the limits for smoke, fire and explosion
// together. With 1 - health = 1.6, smoke runs at 2 × 1.6 = 3.2 and fire at 5 × 1.6 = 8. Both
// material slots of the body must be swapped.
TEST_F(DamageTest, AHardHitOnAWeakVehicleMakesEveryEffectAtOnceAndBurnsTheBody) {
  car->handler->VehicleHealth = 0.1f;
  HitBy(*player, 70.0f);

  EXPECT_NEAR(car->handler->VehicleHealth, -0.6f, 1e-5f);
  EXPECT_TRUE(car->handler->IsDestroyed);
  ASSERT_TRUE(car->handler->SmokeParticles);
  ASSERT_TRUE(car->handler->FireParticles);
  ASSERT_TRUE(car->handler->Explosion);
  EXPECT_NEAR(car->handler->SmokeParticles->emission.rateOverTime, 3.2f, 1e-5f);
  EXPECT_NEAR(car->handler->FireParticles->emission.rateOverTime, 8.0f, 1e-5f);
  EXPECT_EQ(car->handler->Explosion->node().parent(), &car->root->node());
  ASSERT_EQ(car->renderer->materials().size(), 2u);
  for (const auto& m : car->renderer->materials()) EXPECT_EQ(m, world.manager->BurntMaterial);
}

TEST_F(DamageTest, ADestroyedVehicleIgnoresHitsAndHoldsFullBrake) {
  car->handler->VehicleHealth = 0.1f;
  HitBy(*player, 70.0f);
  ASSERT_TRUE(car->handler->IsDestroyed);
  // Non-zero inputs are planted so that the zeros checked below prove the destroyed car's own
  // update clears them. The frames also outlast the guard, leaving destruction as the only reason
  // for the next hit to be ignored.
  car->handler->Inputs.InputAcceleration = 0.7f;
  car->handler->Inputs.Speed = 20.0f;
  world.rt.Frames(10);
  const size_t sounds = world.audio->history().size();

  HitBy(*player, 40.0f);
  car->handler->OnWeaponAttack(10.0f);
  car->handler->DamageVehicle(10.0f);
  EXPECT_EQ(world.audio->history().size(), sounds);
  EXPECT_NEAR(car->handler->VehicleHealth, -0.6f, 1e-5f);

  const AICarInputs& in = car->handler->Inputs;
  EXPECT_EQ(in.InputAcceleration, 0.0f);
  EXPECT_EQ(in.InputBrake, 1.0f);
  EXPECT_EQ(in.InputHorizontal, 0.0f);
  EXPECT_TRUE(in.IsHandbrakeActive);
  EXPECT_EQ(in.Speed, 0.0f);
  EXPECT_EQ(in.WantedRPM, 0.0f);
}

// Fire takes 0.05 health per second, and the vehicle explodes at about -0.5. After 9.8 s health is
// -0.49 and the fire rate 5 × 1.49 = 7.45; another 0.4 s crosses the limit. Once destroyed, the
// vehicle stops losing health.
TEST_F(DamageTest, FireAtZeroHealthBurnsDownToAnExplosionTenSecondsLater) {
  car->handler->DamageVehicle(100.0f);
  ASSERT_TRUE(car->handler->FireParticles);
  world.rt.Seconds(9.8f);
  EXPECT_FALSE(car->handler->IsDestroyed);
  EXPECT_NEAR(car->handler->VehicleHealth, -0.49f, 0.002f);
  EXPECT_NEAR(car->handler->FireParticles->emission.rateOverTime, 7.45f, 0.01f);
  world.rt.Seconds(0.4f);
  EXPECT_TRUE(car->handler->IsDestroyed);
  EXPECT_TRUE(car->handler->Explosion);
  const float finalHealth = car->handler->VehicleHealth;
  world.rt.Seconds(2.0f);
  EXPECT_EQ(car->handler->VehicleHealth, finalHealth);
}

TEST_F(DamageTest, ResetRestoresTheBodyAndRemovesEveryEffect) {
  auto paint = car->renderer->materials();
  car->handler->VehicleHealth = 0.1f;
  HitBy(*player, 70.0f);
  car->handler->SetHazardsActive(true);
  // The handler lets go of its own references during the reset, so the test holds separate ones to
  // see whether the objects themselves go away. That is checked only after a frame has run.
  Ref<SceneObject> smoke(car->handler->SmokeParticles->owner());
  Ref<SceneObject> explosion = car->handler->Explosion;

  car->handler->ResetVehicle();
  EXPECT_EQ(car->renderer->materials(), paint);
  EXPECT_FLOAT_EQ(car->handler->VehicleHealth, 1.0f);
  EXPECT_FALSE(car->handler->IsDestroyed);
  EXPECT_FALSE(car->handler->IsHazardsActive);
  EXPECT_EQ(car->hazardsOff->node().localPosition(), kHazardLightPos);
  EXPECT_FALSE(car->handler->SmokeParticles);
  EXPECT_FALSE(car->handler->FireParticles);
  EXPECT_FALSE(car->handler->Explosion);
  world.rt.Frames(1);
  EXPECT_FALSE(smoke);
  EXPECT_FALSE(explosion);
  // The fire sound is left to its clip.
  EXPECT_TRUE(car->fireSound->isPlaying());

  // New damage makes new effects.
  car->handler->DamageVehicle(30.0f);
  ASSERT_TRUE(car->handler->SmokeParticles);
  EXPECT_NE(car->handler->SmokeParticles.get(), nullptr);
}

// Health of -1 is well past the explosion limit, yet without an explosion template the vehicle is
// not marked destroyed and its fire goes on burning: -1.05 after one second. A missing smoke
// template does not stop the fire from being made.
TEST_F(DamageTest, WithoutTemplatesOrRendererTheLookStaysAndNoVehicleCountsAsDestroyed) {
  world.manager->ExplosionParticlesTemplate = Template();
  world.manager->SmokeParticlesTemplate = Template();
  car->handler->DamageVehicle(200.0f);
  EXPECT_FALSE(car->handler->SmokeParticles);
  EXPECT_TRUE(car->handler->FireParticles);
  EXPECT_FALSE(car->handler->IsDestroyed);
  world.rt.Seconds(1.0f);
  EXPECT_NEAR(car->handler->VehicleHealth, -1.05f, 0.002f);
  EXPECT_FALSE(car->handler->IsDestroyed);

  // Without materials saved at setup a destroyed vehicle keeps its look.
  TrafficCar& bare = world.AddCar({20.0f, 1.0f, 0.0f});
  const auto paint = bare.renderer->materials();
  bare.handler->VehicleBodyMaterials.clear();
  // The template has to be back before the second car is damaged, since without it that car would
  // not count as destroyed. Damage of 160 then takes it to -0.6.
  world.manager->ExplosionParticlesTemplate = TrafficEffects::Explosion();
  bare.handler->DamageVehicle(160.0f);
  EXPECT_TRUE(bare.handler->IsDestroyed);
  EXPECT_EQ(bare.renderer->materials(), paint);
}

TEST_F(DamageTest, HazardLightsStayOnTwoSecondsThenBlinkEverySecond) {
  car->handler->SetHazardsActive(true);
  // Which light model is showing is read from its position: the visible one sits at the light's
  // place. The loop below requires exactly one of the two to be there at each sample.
  auto onShown = [&] { return car->hazardsOn->node().localPosition() == kHazardLightPos; };
  auto offShown = [&] { return car->hazardsOff->node().localPosition() == kHazardLightPos; };
  EXPECT_TRUE(onShown());
  EXPECT_FALSE(offShown());
  // Sampled every 0.5 s (ticks of 0.02 s; the timer changes phase on the tick after 1 s).
  std::vector<bool> phases;
  for (int i = 0; i < 10; ++i) {
    world.rt.Seconds(0.5f);
    EXPECT_NE(onShown(), offShown());
    phases.push_back(onShown());
  }
  EXPECT_EQ(phases, (std::vector<bool>{true, true, true, true, false, false, true, true, false, false}));

  car->handler->SetHazardsActive(false);
  world.rt.Frames(1);
  EXPECT_TRUE(offShown());
  EXPECT_FALSE(onShown());
  EXPECT_FALSE(car->handler->HazardsCurrentlyActive);
}

// --- what a hit does to the vehicle's place on its lane

class ActionWhenHitTest : public ::testing::TestWithParam<ActionWhenHit> {};

// Runs once per setting. Ignoring keeps the car kinematic on its lane; both other settings release
// it with gravity and wheel colliders on. Of those two, only the stopping one switches on the
// hazards and only the rejoining one starts planning. Damage is the same 0.2 under all three.
TEST_P(ActionWhenHitTest, AHitLeavesTheRailsByTheManagersSetting) {
  TrafficVehicleWorld world(GetParam(), FlatGround);
  TrafficCar& car = world.AddCar(kCarPos);
  Rigidbody& player = world.AddBody("Player", "Player", {0.0f, 0.6f, 10.0f});
  player.SetKinematic(true);
  world.rt.Frames(10);
  // On its rails the wheel colliders are off, as the manager keeps them.
  car.handler->SetWheelCollidersActive(false);

  car.handler->OnCollisionEnter(TrafficVehicleWorld::Hit(player, 20.0f, kContact));

  const bool leaves = GetParam() != ActionWhenHit::NothingIgnoreCollisions;
  EXPECT_NEAR(car.handler->VehicleHealth, 0.8f, 1e-5f);
  EXPECT_EQ(car.record->IsOnRoad, !leaves);
  EXPECT_EQ(car.body->isKinematic(), !leaves);
  EXPECT_EQ(car.body->useGravity(), leaves);
  for (WheelCollider* w : car.wheels) EXPECT_EQ(w->enabled(), leaves);
  EXPECT_EQ(car.handler->IsHazardsActive, GetParam() == ActionWhenHit::StopBecomePhysical);
  EXPECT_EQ(car.handler->isPlanning(), GetParam() == ActionWhenHit::SmartAIDynamicallyRejoin);

  // Off its rails the vehicle is a free body: it falls onto its wheels and stays put.
  world.rt.Seconds(2.0f);
  if (leaves) {
    EXPECT_LT(car.root->node().position().y, kCarPos.y);
    EXPECT_LT(car.body->velocity().magnitude(), 0.5f);
  } else {
    EXPECT_EQ(car.root->node().position(), kCarPos);
  }
}

// The last argument turns each setting into a readable test name; its default branch stands for
// the rejoining setting.
INSTANTIATE_TEST_SUITE_P(Actions, ActionWhenHitTest,
                         ::testing::Values(ActionWhenHit::NothingIgnoreCollisions,
                                           ActionWhenHit::StopBecomePhysical,
                                           ActionWhenHit::SmartAIDynamicallyRejoin),
                         [](const auto& param) {
                           switch (param.param) {
                             case ActionWhenHit::NothingIgnoreCollisions:
                               return "NothingIgnoreCollisions";
                             case ActionWhenHit::StopBecomePhysical:
                               return "StopBecomePhysical";
                             default:
                               return "SmartAIDynamicallyRejoin";
                           }
                         });

// 7 matches none of the settings tested above, so the choice of action falls through to the error
// log and the car stays kinematic on its lane.
TEST(ActionWhenHitUnknown, AnUnknownSettingLogsAndChangesNothing) {
  TrafficVehicleWorld world(static_cast<ActionWhenHit>(7), FlatGround);
  TrafficCar& car = world.AddCar(kCarPos);
  world.rt.Frames(10);
  car.handler->DebugBringOffRoad();
  EXPECT_TRUE(world.rt.log.Contains(
      LogLevel::Error,
      "This TrafficLaneManager action when hit does is not setup on how to handle a collision!"));
  EXPECT_TRUE(car.record->IsOnRoad);
  EXPECT_TRUE(car.body->isKinematic());
}

// Weapon damage is multiplied by five, so 2 costs 0.1 health. The two attacks have no frames
// between them, which shows that the collision guard does not apply to weapons.
TEST(WeaponAttack, DamagesByFiveAndDetachesEvenOffTheRoad) {
  TrafficVehicleWorld world(ActionWhenHit::StopBecomePhysical, FlatGround);
  TrafficCar& car = world.AddCar(kCarPos);
  car.handler->OnWeaponAttack(2.0f);
  EXPECT_NEAR(car.handler->VehicleHealth, 0.9f, 1e-5f);
  EXPECT_FALSE(car.record->IsOnRoad);
  // Switched off so that the final check can only pass if the second attack ran the hit action
  // again, although the car had already left the road.
  car.handler->SetHazardsActive(false);
  car.handler->OnWeaponAttack(2.0f);
  EXPECT_NEAR(car.handler->VehicleHealth, 0.8f, 1e-5f);
  EXPECT_TRUE(car.handler->IsHazardsActive);
}

// Builds the car from its template and calls `Setup` by hand, because the wheel must be turned
// before `Setup` records its angle. The centre of mass is read first as well, as `Setup` lowers it
// by 0.3.
TEST(Setup, RecordsWheelAnglesCentreOfMassAndMaterials) {
  TrafficVehicleWorld world(ActionWhenHit::NothingIgnoreCollisions, FlatGround);
  SceneObject& root = Instantiate(TrafficCarTemplate(), kCarPos, Quaternion::identity());
  AICarHandler& handler = *root.GetComponent<AICarHandler>();
  root.node().Find("WheelFR")->SetLocalEulerAngles({0.0f, 8.0f, 0.0f});
  Rigidbody& body = *root.GetComponent<Rigidbody>();
  world.rt.Frames(1);
  const Vector3 centre = body.centerOfMass();
  VehicleTrafficData record;
  record.IsOnRoad = true;
  handler.Setup(Ref<Rigidbody>(body), &record, root.node().Find("HazardsOff"), root.node().Find("HazardsOn"));

  ASSERT_EQ(handler.Config.FrontWheelsInitalRotations.size(), 2u);
  EXPECT_NEAR(handler.Config.FrontWheelsInitalRotations[1].y, 8.0f, 1e-3f);
  EXPECT_EQ(handler.Config.RearWheelsInitialRotations.size(), 2u);
  EXPECT_NEAR(body.centerOfMass().y, centre.y - 0.3f, 1e-5f);
  EXPECT_EQ(handler.VehicleBodyMaterials.size(), 2u);
  EXPECT_EQ(handler.HazardsActivePos, kHazardLightPos);
  // The handler keeps the address of the caller's record, not a copy, so both see the same road
  // state.
  EXPECT_EQ(handler.SelfVehicleData, &record);
  EXPECT_EQ(root.GetComponent<VehicleRefData>()->CarHandlerScript.get(), &handler);
}

// The real thing: a player body driven into a traffic car on its rails.
TEST(PhysicalRamming, APlayerBodyDrivenIntoATrafficCarKnocksItOffItsRails) {
  TrafficVehicleWorld world(ActionWhenHit::StopBecomePhysical, FlatGround);
  TrafficCar& car = world.AddCar({0.0f, 0.1f, 0.0f});
  car.handler->SetWheelCollidersActive(false);
  // Unlike the players above, this one is left non-kinematic, so physics carries it into the car.
  // At 20 m/s it covers the 12 m well within the simulated second.
  Rigidbody& player = world.AddBody("Player", "Player", {0.0f, 0.65f, 12.0f});
  world.rt.Frames(10);
  player.SetVelocity({0.0f, 0.0f, -20.0f});
  world.rt.Seconds(1.0f);

  EXPECT_FALSE(car.record->IsOnRoad);
  // The impact speed comes from the physics step, so health is checked as a range: between 0.7 and
  // 0.9 means an impact of 10 to 30, which fits the small clip alone. That clip may play more than
  // once if the bodies touch again.
  EXPECT_LT(car.handler->VehicleHealth, 0.9f);
  EXPECT_GT(car.handler->VehicleHealth, 0.7f);
  ASSERT_GE(world.audio->CountPlays("SmallHit"), 1);
  EXPECT_EQ(world.audio->CountPlays("BigHit"), 0);
  EXPECT_FALSE(car.body->isKinematic());
  // On its rails it stood like a wall; free now, it drifts the way it was hit and drops onto its wheels.
  EXPECT_LT(car.root->node().position().z, -0.1f);
  EXPECT_LT(car.root->node().position().y, 0.1f);
}

}  // namespace
}  // namespace pc::test
