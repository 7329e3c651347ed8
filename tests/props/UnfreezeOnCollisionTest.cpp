/*
 * Tests street props that stand frozen until the player's car hits them, together with the
 * registry that shows and hides them. Each test starts from one cone ahead of the camera, hidden
 * and frozen, and usually asks the registry to show it first. Turning the camera switches the
 * cone's collider and body on and off, and cars driven in from the side decide whether it is
 * knocked free. Physics and visibility change as frames run, so checks follow a number of frames.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HeadlessRuntime.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Render.h"
#include "props/UnfreezeManager.h"
#include "props/UnfreezeOnCollision.h"

namespace pc {
namespace {

// A road with a camera looking down it along +z, a cone on it 10 m ahead and
// the scene's prop registry. Cars come from the side along +x.
class PropFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.Load("City", [this](Scene& s) {
      SceneObject& ground = s.CreateObject("Road");
      // The slab is 1 m thick, so its top lies at height 0; the cone is 1 m tall with its centre
      // at 0.5 and stands exactly on it.
      ground.node().SetPosition({0, -0.5f, 0});
      ground.AddComponent<BoxCollider>().SetSize({200, 1, 200});
      SceneObject& cam = s.CreateObject("MainCamera");
      cam.SetTag("MainCamera");
      cam.node().SetPosition({0, 1, 0});
      camera = &cam.AddComponent<Camera>();
      SceneObject& registry = s.CreateObject("Props");
      manager = &registry.AddComponent<UnfreezeManager>();
      cone = &Prop(s, "Cone", {0, 0.5f, 10}, &registry.node());
      // Must come after the cone is created, or the list would miss it.
      manager->PopulateList();
    });
    // The cone looks up its own parts as it wakes, so these are read only once the scene is
    // loaded.
    body = cone->SelfRigidbody.get();
    collider = cone->SelfCollider.get();
  }

  static UnfreezeOnCollision& Prop(Scene& s, const std::string& name, const Vector3& at, SceneNode* parent) {
    SceneObject& o = s.CreateObject(name, parent);
    o.SetLayer("Props");
    // The turn of 30 degrees gives the prop a spawn rotation that differs from the default, so a
    // reset that forgot the rotation would show.
    o.node().SetPositionAndRotation(at, Quaternion::Euler(0, 30, 0));
    o.AddComponent<BoxCollider>().SetSize({0.5f, 1, 0.5f});
    o.AddComponent<MeshRenderer>(MeshBuilder::Box({0.5f, 1, 0.5f}), std::make_shared<Material>("Cone"));
    o.AddComponent<Rigidbody>().SetMass(4.0f);
    // Added last, because it looks for the collider, renderer and body on its object when it
    // wakes.
    return o.AddComponent<UnfreezeOnCollision>();
  }

  // A heavy box driving in along +x at `speed`, `tag` on its collider.
  Rigidbody& Car(const std::string& tag, float speed = 8.0f, bool kinematic = false) {
    SceneObject& car = rt.scene().CreateObject(tag.empty() ? "Traffic" : "Player");
    // The box is 1 m tall, so its underside is 5 cm above the road. Its front begins at x = -3.1,
    // well short of the cone at 0.
    car.node().SetPosition({-4, 0.55f, 10});
    SceneObject& shell = rt.scene().CreateObject("Body", &car.node());
    // The tag sits on the child that has the collider, while the body is on the parent, so a prop
    // has to look at the collider it was hit by.
    shell.SetTag(tag.empty() ? "Untagged" : tag);
    shell.AddComponent<BoxCollider>().SetSize({1.8f, 1, 1.8f});
    Rigidbody& rb = car.AddComponent<Rigidbody>();
    rb.SetMass(1200.0f);
    rb.SetKinematic(kinematic);
    // A kinematic body is not moved by physics, so DriveKinematic shifts it instead.
    if (!kinematic) rb.SetVelocity({speed, 0, 0});
    return rb;
  }
  // Moves a kinematic car through the cone's place along +x.
  void DriveKinematic(Rigidbody& car, int steps) {
    for (int i = 0; i < steps; ++i) {
      // 40 steps of 0.2 m take the car from x = -4 to 4, right through the cone. Each step is
      // shorter than the cone is wide, so the car cannot jump over it.
      car.node().SetPosition(car.node().position() + Vector3{0.2f, 0, 0});
      rt.Frames(1);
    }
  }
  void LookAway() { camera->node().SetRotation(Quaternion::Euler(0, 180, 0)); }
  void LookBack() { camera->node().SetRotation(Quaternion::identity()); }

  test::HeadlessRuntime rt;
  Camera* camera = nullptr;
  UnfreezeManager* manager = nullptr;
  UnfreezeOnCollision* cone = nullptr;
  Rigidbody* body = nullptr;
  Collider* collider = nullptr;
};

// Nothing has drawn the cone yet, so both sets of switches apply: the frozen state it wakes in and
// the reduced state of a prop out of view. Showing and then hiding it turns the renderer on and
// off again.
TEST_F(PropFixture, APropWakesHiddenFrozenAndAsleepUntilTheRegistryShowsIt) {
  EXPECT_EQ(UnfreezeManager::Instance.get(), manager);
  ASSERT_EQ(manager->UnfreezeRigidbodies.size(), 1u);
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(cone->SelfRenderer->enabled());
  EXPECT_FALSE(body->useGravity());
  EXPECT_EQ(body->constraints(), RigidbodyConstraints::FreezeAll);
  EXPECT_EQ(body->solverIterations(), 1);
  EXPECT_EQ(body->solverVelocityIterations(), 1);
  EXPECT_TRUE(body->IsSleeping());
  EXPECT_EQ(cone->SpawnPosition, Vector3(0, 0.5f, 10));
  // Not seen by any camera yet: no collider, kinematic.
  EXPECT_FALSE(collider->enabled());
  EXPECT_TRUE(body->isKinematic());
  EXPECT_FALSE(body->detectCollisions());
  rt.Frames(3);
  EXPECT_FALSE(cone->SelfRenderer->isVisible()) << "hidden";

  manager->ShowAllPhysicalObjects();
  rt.Frames(1);
  EXPECT_TRUE(cone->SelfRenderer->enabled());
  EXPECT_TRUE(cone->SelfRenderer->isVisible());
  manager->HideAllPhysicalObjects();
  EXPECT_FALSE(cone->SelfRenderer->enabled());
}

TEST_F(PropFixture, TrafficAndUntaggedBodiesDoNotWakeAProp) {
  // The cone must be shown first: a prop out of view has no collider, and then no car could touch
  // it.
  manager->ShowAllPhysicalObjects();
  for (bool kinematic : {false, true}) {
    Rigidbody& car = Car("", 8.0f, kinematic);
    if (kinematic)
      DriveKinematic(car, 40);
    else
      rt.Frames(60);
    EXPECT_FALSE(cone->HasTriggered) << kinematic;
    EXPECT_EQ(body->constraints(), RigidbodyConstraints::FreezeAll) << kinematic;
    EXPECT_FALSE(body->useGravity()) << kinematic;
    // A frozen prop may not give way even when it is hit, so a millimetre is all that is allowed.
    EXPECT_LT(Vector3::Distance(cone->node().position(), cone->SpawnPosition), 1e-3f) << kinematic;
    Destroy(car.owner());
    // Lets the first car disappear before the second one sets out from the same place.
    rt.Frames(1);
  }
}

TEST_F(PropFixture, ThePlayerKnocksItFreeAndASecondHitChangesNothing) {
  manager->ShowAllPhysicalObjects();
  Rigidbody& car = Car("PlayerCollider");
  // The car's engine keeps it going after the first contact.
  for (int i = 0; i < 60; ++i) {
    car.SetVelocity({8, 0, 0});
    rt.Frames(1);
  }
  ASSERT_TRUE(cone->HasTriggered);
  EXPECT_EQ(body->constraints(), RigidbodyConstraints::None);
  EXPECT_TRUE(body->useGravity());
  EXPECT_EQ(body->interpolation(), RigidbodyInterpolation::Interpolate);
  // Checks that the cone really moved, and not only that its switches changed.
  EXPECT_GT(Vector3::Distance(cone->node().position(), cone->SpawnPosition), 0.5f) << "knocked away";

  // Out of view a free prop draws without interpolation; a second hit while
  // unseen must not redo the first one's switches.
  LookAway();
  rt.Frames(1);
  ASSERT_EQ(body->interpolation(), RigidbodyInterpolation::None);
  // Gravity is turned off by hand as a marker: if the second hit ran the release again, it would
  // be back on.
  body->SetUseGravity(false);
  body->SetVelocity(Vector3::zero());
  // The cone may have rolled anywhere, so the car is placed 3 m beside its present position for a
  // second run.
  car.node().SetPosition(cone->node().position() + Vector3{-3, 0, 0});
  car.SetVelocity({8, 0, 0});
  rt.Frames(60);
  EXPECT_TRUE(cone->HasTriggered);
  EXPECT_FALSE(body->useGravity());
  EXPECT_EQ(body->interpolation(), RigidbodyInterpolation::None);
  EXPECT_TRUE(collider->enabled()) << "a free prop keeps its collider out of view";
  // Put back in front of the camera, so that turning round is sure to bring it into view.
  cone->node().SetPosition({0, 0.5f, 10});
  LookBack();
  rt.Frames(1);
  EXPECT_EQ(body->interpolation(), RigidbodyInterpolation::Interpolate);
}

// Enabling a prop again restores its spawn pose only if it had been knocked free. The flag is
// cleared as well, so the prop can be hit once more.
TEST_F(PropFixture, AKnockedPropEnabledAgainIsBackAtItsSpawnPoseFrozen) {
  manager->ShowAllPhysicalObjects();
  Rigidbody& car = Car("PlayerCollider");
  rt.Frames(60);
  ASSERT_TRUE(cone->HasTriggered);
  // The car would otherwise still be around to push the cone after it is put back.
  Destroy(car.owner());
  rt.Frames(30);
  cone->owner().SetActive(false);
  cone->owner().SetActive(true);
  EXPECT_FALSE(cone->HasTriggered);
  // No frame has run since the prop was enabled, so the pose must be restored at once.
  EXPECT_LT(Vector3::Distance(cone->node().position(), cone->SpawnPosition), 1e-4f);
  EXPECT_LT(Quaternion::Angle(cone->node().rotation(), cone->SpawnRotation), 0.01f);
  EXPECT_EQ(body->constraints(), RigidbodyConstraints::FreezeAll);
  EXPECT_FALSE(body->useGravity());
  // Leftover speed or gravity would carry the cone off during these frames.
  rt.Frames(30);
  EXPECT_LT(Vector3::Distance(cone->node().position(), cone->SpawnPosition), 1e-3f) << "stays there";

  // An untouched prop enabled again stays where it is.
  cone->node().SetPosition(cone->SpawnPosition + Vector3{1, 0, 0});
  cone->owner().SetActive(false);
  cone->owner().SetActive(true);
  // The spawn position has x = 0, so a value of 1 shows that the prop was not put back.
  EXPECT_NEAR(cone->node().position().x, 1.0f, 1e-4f);
}

// Being in view decides whether an untouched prop takes part in physics. Coming back into view
// undoes the switches but leaves the prop frozen, so it still needs a hit to come loose.
TEST_F(PropFixture, AnUntouchedPropOutOfViewLosesItsColliderAndTurnsKinematic) {
  manager->ShowAllPhysicalObjects();
  rt.Frames(1);
  ASSERT_TRUE(cone->SelfRenderer->isVisible());
  EXPECT_TRUE(collider->enabled());
  EXPECT_FALSE(body->isKinematic());

  LookAway();
  // The change follows visibility, which is worked out while a frame runs.
  rt.Frames(1);
  EXPECT_FALSE(collider->enabled());
  EXPECT_FALSE(body->detectCollisions());
  EXPECT_TRUE(body->isKinematic());
  // Unseen and without a collider, even the player passes through.
  Car("PlayerCollider");
  rt.Frames(60);
  EXPECT_FALSE(cone->HasTriggered);

  LookBack();
  rt.Frames(1);
  EXPECT_TRUE(collider->enabled());
  EXPECT_TRUE(body->detectCollisions());
  EXPECT_FALSE(body->isKinematic());
  EXPECT_EQ(body->constraints(), RigidbodyConstraints::FreezeAll) << "still frozen";
  EXPECT_FALSE(body->useGravity());
}

TEST_F(PropFixture, EmptyEntriesAndPropsMissingPartsAreSkippedWithOneLineEach) {
  rt.log.Clear();
  // A crate without a body, and an entry whose prop is gone.
  SceneObject& crate = rt.scene().CreateObject("Crate");
  crate.node().SetPosition({2, 0.5f, 12});
  crate.AddComponent<BoxCollider>();
  crate.AddComponent<MeshRenderer>(MeshBuilder::Box(), std::make_shared<Material>("Crate"));
  UnfreezeOnCollision& broken = crate.AddComponent<UnfreezeOnCollision>();
  // The missing body is reported as soon as the component is added, before the registry ever sees
  // the prop.
  EXPECT_EQ(rt.log.Count("UnfreezeOnCollision on \"Crate\" has no rigid body"), 1);
  UnfreezeOnCollision& gone = Prop(rt.scene(), "Barrel", {-2, 0.5f, 12}, nullptr);
  // Replaces the list by hand: entry 0 is empty, 1 is the crate without a body, 2 is about to be
  // destroyed and 3 is the sound cone. The cone comes last to show that the entries before it do
  // not stop the loop.
  manager->UnfreezeRigidbodies = {Ref<UnfreezeOnCollision>(), Ref<UnfreezeOnCollision>(broken),
                                  Ref<UnfreezeOnCollision>(gone), Ref<UnfreezeOnCollision>(*cone)};
  Destroy(gone.owner());
  // After this frame the reference to the destroyed barrel reads as empty, which is why it is
  // reported like entry 0.
  rt.Frames(1);

  manager->ShowAllPhysicalObjects();
  EXPECT_EQ(rt.log.Count("entry 0 of UnfreezeRigidbodies is empty"), 1);
  EXPECT_EQ(rt.log.Count("entry 2 of UnfreezeRigidbodies is empty"), 1);
  EXPECT_TRUE(broken.SelfRenderer->enabled());
  EXPECT_TRUE(cone->SelfRenderer->enabled());
  // The body-less crate sees visibility come and go without harm; the cone still works.
  LookAway();
  rt.Frames(2);
  LookBack();
  rt.Frames(2);
  // Resetting must also cope with a prop that has no body.
  broken.ResetObj(false);
  EXPECT_TRUE(cone->SelfRenderer->isVisible());
  EXPECT_FALSE(body->isKinematic());
}

}  // namespace
}  // namespace pc
