/*
 * Checks the physics world's life cycle against a headless runtime: when it appears, how many
 * fixed steps it takes, what it holds after a scene change, and what a new runtime starts with.
 * Scenes are built by callbacks passed to Load, and Frames then advances time. The tests compare
 * the world's own counters with what the scene should contain, so anything left behind by an
 * unload shows up as a wrong count.
 */
#include "PhysicsFixture.h"

namespace pc {
namespace {

using test::HeadlessRuntime;

// The counts asserted below depend on this layout. It makes eight colliders: ground, zone, and a
// box and a capsule for each of three cars. The three wheels are counted separately.
void BuildYard(Scene& s) {
  SceneObject& ground = s.CreateObject("Ground");
  ground.node().SetPosition({0, -0.5f, 0});
  ground.AddComponent<BoxCollider>().SetSize({50, 1, 50});
  SceneObject& zone = s.CreateObject("Zone");
  zone.AddComponent<SphereCollider>().SetTrigger(true);
  for (int i = 0; i < 3; ++i) {
    SceneObject& car = s.CreateObject("Car" + std::to_string(i));
    car.node().SetPosition({3.0f * static_cast<float>(i), 1, 0});
    car.AddComponent<BoxCollider>();
    car.AddComponent<Rigidbody>();
    SceneObject& wheel = s.CreateObject("Wheel", &car.node());
    wheel.AddComponent<WheelCollider>();
    SceneObject& sensor = s.CreateObject("Sensor", &car.node());
    sensor.AddComponent<CapsuleCollider>().SetTrigger(true);
  }
}

TEST(PhysicsWorldTest, TheWorldIsRegisteredAtStartUpAndStepsInTheRuntimesFixedSteps) {
  HeadlessRuntime rt;
  rt.Load("Empty", [](Scene&) {});
  ASSERT_NE(PhysicsWorld::Current(), nullptr) << "registered with the runtime, before any collider";
  SceneObject& box = rt.scene().CreateObject("Box");
  box.AddComponent<BoxCollider>();
  ASSERT_NE(PhysicsWorld::Current(), nullptr);
  PhysicsWorld& world = *PhysicsWorld::Current();
  EXPECT_EQ(rt.runtime.GetSystem<PhysicsWorld>(), &world);
  rt.Frames(1, 0.05f);  // two steps, 0.01 s carried
  EXPECT_EQ(world.stepCount(), 2);
  rt.Frames(1, 0.01f);
  EXPECT_EQ(world.stepCount(), 3);
  Time::SetTimeScale(0.0f);
  rt.Frames(10, 0.02f);
  EXPECT_EQ(world.stepCount(), 3) << "no steps while paused";
}

TEST(PhysicsWorldTest, ASceneChangeTakesEverythingOfTheOldSceneOutOfTheWorld) {
  HeadlessRuntime rt;
  rt.Load("Yard", BuildYard);
  SceneObject& keeper = rt.scene().CreateObject("Keeper");
  keeper.AddComponent<SphereCollider>();
  keeper.AddComponent<Rigidbody>().SetUseGravity(false);
  SceneManager::Get().DontDestroyOnLoad(keeper);
  rt.Frames(30);
  // The reference stays in use across both later loads, since the world belongs to the runtime and
  // not to a scene.
  PhysicsWorld& world = *PhysicsWorld::Current();
  EXPECT_EQ(world.rigidbodyCount(), 4);
  EXPECT_EQ(world.wheelCount(), 3);
  EXPECT_EQ(world.colliderCount(), 9);
  // A car's box is part of its body's object, while its trigger sensor gets an object of its own,
  // so nine colliders also make nine objects here.
  EXPECT_EQ(world.simulationObjectCount(), 1 + 1 + 4 + 3);  // ground, zone, bodies, sensors

  rt.Load("Empty", [](Scene&) {});
  EXPECT_EQ(world.rigidbodyCount(), 1);
  EXPECT_EQ(world.colliderCount(), 1);
  EXPECT_EQ(world.wheelCount(), 0);
  EXPECT_EQ(world.simulationObjectCount(), 1);
  rt.Frames(10);
  EXPECT_FALSE(Physics::Raycast({0, 5, 0}, Vector3::down(), 10.0f, ~Layers::Bit(0)));

  rt.Load("Yard", BuildYard);  // and back: a clean second copy
  rt.Frames(30);
  EXPECT_EQ(world.rigidbodyCount(), 4);
  EXPECT_EQ(world.simulationObjectCount(), 1 + 1 + 4 + 3);
}

TEST(PhysicsWorldTest, AFreshRuntimeGetsAFreshWorld) {
  {
    // The inner block destroys the first runtime before Current is checked. Gravity and ignored
    // layer pairs are set through static calls, so they could outlive it unless start-up resets
    // them.
    HeadlessRuntime rt;
    rt.Load("Yard", BuildYard);
    Physics::SetGravity({0, 8, 0});
    Physics::IgnoreLayerCollision(3, 4);
    rt.Frames(5);
  }
  EXPECT_EQ(PhysicsWorld::Current(), nullptr);
  HeadlessRuntime rt;
  rt.Load("Yard", BuildYard);
  EXPECT_EQ(Physics::gravity(), Vector3(0, -9.81f, 0));
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(3, 4));
  rt.Frames(150);
  // Down again, and at rest on the ground (on its wheel or its box).
  Rigidbody& car = *rt.scene().Find("Car0")->GetComponent<Rigidbody>();
  EXPECT_GT(car.position().y, 0.45f);
  EXPECT_LT(car.position().y, 0.8f);
  EXPECT_LT(car.velocity().magnitude(), 0.05f);
}

}  // namespace
}  // namespace pc
