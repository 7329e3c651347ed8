/*
 * Checks which contacts and triggers are reported, to whom, how often and with what data. Scenes
 * are built from fixture helpers, ContactLog components collect the callbacks during Steps, and
 * the assertions read the logs afterwards. Relative velocity is the other side's velocity minus
 * the receiver's own, and normals point from the other side towards the receiver, so the two logs
 * of one contact hold opposite signs. The last test builds its own runtimes so that it can vary
 * the frame rate.
 */
#include <algorithm>

#include "PhysicsFixture.h"

namespace pc {
namespace {

using test::ContactLog;
using test::PhysicsTestBase;

class CollisionTest : public PhysicsTestBase {};

TEST_F(CollisionTest, AKinematicBodyTeleportedIntoADynamicOneRaisesOneCollisionWithItsMotion) {
  Rigidbody& target = DynamicBox("Target", {0, 0, 0}, Vector3::one(), 2.0f);
  target.SetUseGravity(false);
  target.owner().SetTag("Prop");
  auto& targetLog = target.owner().AddComponent<ContactLog>();
  Rigidbody& traffic = DynamicBox("Traffic", {-1.5f, 0, 0});
  traffic.SetKinematic(true);
  traffic.owner().SetLayer(10);
  traffic.owner().SetTag("TrafficCar");
  auto& trafficLog = traffic.owner().AddComponent<ContactLog>();
  // The boxes start 0.5 m apart, so these steps must stay silent; otherwise the single enter
  // expected later would prove nothing.
  Steps(2);
  ASSERT_TRUE(targetLog.enters.empty());

  traffic.node().SetPosition({-0.9f, 0, 0});  // 0.6 m in one step: 30 m/s, 0.1 m deep
  Steps(1);
  ASSERT_EQ(targetLog.enters.size(), 1u);
  const auto& hit = targetLog.enters[0];
  EXPECT_EQ(hit.other, "Traffic");
  EXPECT_EQ(hit.otherTag, "TrafficCar");
  EXPECT_EQ(hit.otherLayer, 10);
  EXPECT_TRUE(hit.otherHasBody);
  // The target is at rest and the traffic moves at +30, so the target sees 30 - 0 = 30 and the
  // traffic sees 0 - 30 = -30.
  EXPECT_NEAR(hit.relativeVelocity.x, 30.0f, 0.1f);
  EXPECT_NEAR(hit.relativeVelocity.magnitude(), 30.0f, 0.1f);
  ASSERT_FALSE(hit.contacts.empty());
  EXPECT_NEAR(hit.contacts[0].normal.x, 1.0f, 0.05f) << "pointing away from the other body";
  // The overlap runs from the target's face at -0.5 to the traffic's face at -0.4, and its middle
  // is -0.45.
  EXPECT_NEAR(hit.contacts[0].point.x, -0.45f, 0.1f);

  ASSERT_EQ(trafficLog.enters.size(), 1u);
  EXPECT_EQ(trafficLog.enters[0].other, "Target");
  EXPECT_EQ(trafficLog.enters[0].otherTag, "Prop");
  EXPECT_NEAR(trafficLog.enters[0].relativeVelocity.x, -30.0f, 0.1f);
  EXPECT_NEAR(trafficLog.enters[0].contacts[0].normal.x, -1.0f, 0.05f);

  EXPECT_GT(target.velocity().x, 1.0f) << "the kinematic body pushed it";
  // Further steps must not add a second enter for the same meeting.
  Steps(30);
  EXPECT_EQ(targetLog.enters.size(), 1u);
  EXPECT_EQ(trafficLog.enters.size(), 1u);
}

TEST_F(CollisionTest, ABoxLandingOnTheGroundReportsOneEnterWithItsImpactSpeedToBothSides) {
  BoxCollider& ground = Ground();
  auto& groundLog = ground.owner().AddComponent<ContactLog>();
  Rigidbody& box = DynamicBox("Box", {0, 1.5f, 0});
  auto& boxLog = box.owner().AddComponent<ContactLog>();
  Steps(200);  // lands after ~0.45 s, then rests and sleeps
  ASSERT_EQ(boxLog.enters.size(), 1u);
  EXPECT_EQ(boxLog.enters[0].other, "Ground");
  EXPECT_FALSE(boxLog.enters[0].otherHasBody);
  // The box's lower face starts 1 m above the ground, giving about 4.43 m/s. Seen from the box
  // this is positive, because 0 - (-4.43) = 4.43.
  float impact = std::sqrt(2.0f * 9.81f * 1.0f);
  EXPECT_NEAR(boxLog.enters[0].relativeVelocity.y, impact, 0.25f);
  ASSERT_FALSE(boxLog.enters[0].contacts.empty());
  // A face landing flat can give several contact points, and each must lie on the ground plane
  // with an upward normal.
  for (const ContactPoint& cp : boxLog.enters[0].contacts) {
    EXPECT_NEAR(cp.normal.y, 1.0f, 0.01f);
    EXPECT_NEAR(cp.point.y, 0.0f, 0.05f);
  }
  ASSERT_EQ(groundLog.enters.size(), 1u);
  EXPECT_EQ(groundLog.enters[0].other, "Box");
  EXPECT_NEAR(groundLog.enters[0].relativeVelocity.y, -impact, 0.25f);
  EXPECT_NEAR(groundLog.enters[0].contacts[0].normal.y, -1.0f, 0.01f);
}

TEST_F(CollisionTest, TheColliderObjectAndTheBodyObjectBothHearTheContact) {
  Ground();
  SceneObject& car = Object("Car", {0, 2, 0});
  auto& carLog = car.AddComponent<ContactLog>();
  SceneObject& bumper = Object("Bumper", {0, 1.5f, 0}, &car.node());
  // The collider sits on the child and the body on the parent, so one landing has to reach two
  // different objects.
  bumper.AddComponent<BoxCollider>();
  bumper.SetTag("PlayerCollider");
  auto& bumperLog = bumper.AddComponent<ContactLog>();
  car.AddComponent<Rigidbody>();
  Steps(100);
  ASSERT_EQ(carLog.enters.size(), 1u);
  ASSERT_EQ(bumperLog.enters.size(), 1u);
  EXPECT_EQ(carLog.enters[0].other, "Ground");

  // The other side sees the body's object as "other" and the child as the collider.
  BoxCollider& ground = *scene().Find("Ground")->GetComponent<BoxCollider>();
  // This log is added after the car has landed, and it may hold other names, which is why the loop
  // below looks for Player.
  auto& groundLog = ground.owner().AddComponent<ContactLog>();
  SceneObject& player = Object("Player", {-5, 2, 0});
  player.SetLayer(9);
  SceneObject& hull = Object("Hull", {-5, 1.5f, 0}, &player.node());
  hull.AddComponent<BoxCollider>();
  player.AddComponent<Rigidbody>();
  Steps(100);
  bool sawPlayer = false;
  for (const auto& e : groundLog.enters)
    if (e.other == "Player") {
      sawPlayer = true;
      EXPECT_EQ(e.collider, "Hull");
      // Layer 9 was set on the body's object only, so the reported layer comes from there and not
      // from Hull.
      EXPECT_EQ(e.otherLayer, 9);
    }
  EXPECT_TRUE(sawPlayer);
}

TEST_F(CollisionTest, ATriggerReportsEnterAndExitOnceEachForMovingBodies) {
  // The same crossing is made once by velocity and once by moving the node, and both must give the
  // same events.
  for (bool kinematic : {false, true}) {
    BoxCollider& zone = StaticBox("Zone", {5, 0, 0}, {2, 2, 2});
    zone.SetTrigger(true);
    zone.owner().SetTag("GravityTrigger");
    auto& zoneLog = zone.owner().AddComponent<ContactLog>();
    Rigidbody& car = DynamicBox("Car", {0, 0, 0});
    auto& carLog = car.owner().AddComponent<ContactLog>();
    car.SetUseGravity(false);
    car.SetKinematic(kinematic);
    if (!kinematic) car.SetVelocity({5, 0, 0});
    for (int i = 0; i < 100; ++i) {
      // 0.1 m per 0.02 s step equals the 5 m/s of the dynamic pass. After 100 steps the car is
      // near x = 10, well past the zone, which spans 4 to 6.
      if (kinematic) car.node().SetPosition({0.1f * static_cast<float>(i + 1), 0, 0});
      Steps(1);
    }
    EXPECT_GT(car.position().x, 9.0f);
    EXPECT_EQ(zoneLog.triggerEnters, std::vector<std::string>{"Car"}) << kinematic;
    EXPECT_EQ(zoneLog.triggerExits, std::vector<std::string>{"Car"}) << kinematic;
    EXPECT_EQ(carLog.triggerEnters, std::vector<std::string>{"Zone"}) << kinematic;
    EXPECT_EQ(carLog.triggerExits, std::vector<std::string>{"Zone"}) << kinematic;
    EXPECT_TRUE(carLog.enters.empty());
    if (!kinematic) {
      EXPECT_NEAR(car.velocity().x, 5.0f, 1e-4f) << "a trigger does not push";
    }
    // The second pass reuses the same names and places, so both objects must be gone before it
    // starts.
    Destroy(zone.owner());
    Destroy(car.owner());
    Steps(1);
  }
}

TEST_F(CollisionTest, StaticAndKinematicThingsDoNotCollideWithEachOther) {
  BoxCollider& wall = StaticBox("Wall", {0, 0, 0}, {1, 4, 4});
  auto& wallLog = wall.owner().AddComponent<ContactLog>();
  Rigidbody& a = DynamicBox("A", {-3, 0, 0});
  a.SetKinematic(true);
  Rigidbody& b = DynamicBox("B", {3, 0, 0});
  b.SetKinematic(true);
  auto& aLog = a.owner().AddComponent<ContactLog>();
  for (int i = 0; i < 30; ++i) {
    // Over 30 steps A travels from -3 to 2.8 and B from 3 to -2.8, so they pass through the wall
    // and through each other.
    a.node().SetPosition({-3.0f + 0.2f * static_cast<float>(i), 0, 0});
    b.node().SetPosition({3.0f - 0.2f * static_cast<float>(i), 0, 0});
    Steps(1);
  }
  EXPECT_TRUE(wallLog.enters.empty());
  EXPECT_TRUE(aLog.enters.empty());
}

TEST_F(CollisionTest, ASleepingFrozenPropHitByACarReportsTheHitAndStaysPut) {
  Ground();
  Rigidbody& prop = DynamicBox("Cone", {0, 0.5f, 0});
  prop.SetUseGravity(false);
  prop.SetConstraints(RigidbodyConstraints::FreezeAll);
  prop.SetSolverIterations(1);
  prop.SetSolverVelocityIterations(1);
  // The prop begins asleep, so the hit has to wake it as well as be reported.
  prop.Sleep();
  auto& propLog = prop.owner().AddComponent<ContactLog>();
  // The car's lower face starts 0.05 m above the ground and its front is 3 m from the prop. It
  // drops, then loses speed to friction before it hits.
  Rigidbody& car = DynamicBox("Player", {-4, 0.55f, 0}, {1, 1, 1}, 1200.0f);
  car.SetVelocity({10, 0, 0});
  Steps(40);
  // Woken, the prop also finds the ground it was put to sleep on.
  std::vector<std::string> others;
  for (const auto& e : propLog.enters) others.push_back(e.other);
  // Ground may also be in the list, so only the entries for Player are counted.
  EXPECT_EQ(std::count(others.begin(), others.end(), "Player"), 1);
  for (const auto& e : propLog.enters) {
    if (e.other != "Player") continue;
    EXPECT_NEAR(e.relativeVelocity.x, 8.0f, 1.5f) << "sliding in at about 8 m/s";
  }
  EXPECT_NEAR(prop.position().x, 0.0f, 1e-3f);
  // The two unit boxes touch when the car's centre is at -1; the limit allows 0.02 m of overlap.
  EXPECT_LT(car.position().x, -0.98f) << "the car stopped at the prop";
}

TEST_F(CollisionTest, ACallbackMayDestroyOrDisableWhatItTouches) {
  // Destroys the receiver and disables the collider it touched from inside the callback, so the
  // world must cope with both sides changing while it delivers contacts.
  struct Crumble : Component {
    void OnCollisionEnter(const Collision& c) override {
      Destroy(owner());
      if (c.collider) c.collider->SetEnabled(false);
    }
  };
  BoxCollider& ground = Ground();
  Rigidbody& box = DynamicBox("Box", {0, 1, 0});
  box.owner().AddComponent<Crumble>();
  Rigidbody& other = DynamicBox("Other", {3, 1, 0});
  Steps(60);
  EXPECT_FALSE(ground.enabled());
  EXPECT_EQ(scene().Find("Box"), nullptr);
  // On solid ground the centre would rest at 0.5, so a height below zero shows that the floor
  // stopped holding this box as well.
  EXPECT_LT(other.position().y, 0.0f) << "the ground is gone";
  // Only Other still has a body in the world.
  EXPECT_EQ(world().rigidbodyCount(), 1);
}

// Traffic rides its lanes as kinematic bodies moved once a frame, and the display
// rate need not match the 50 Hz steps: a contact still reports the speed at which
// the two met, whatever the frame rate.
TEST(KinematicContactSpeed, AKinematicBodyMovedEachFrameMeetsAtItsTrueSpeedAtAnyFrameRate) {
  for (float fps : {50.0f, 60.0f, 30.0f, 144.0f, 75.0f}) {
    // Different starting gaps shift the moment of contact relative to the frames and steps, so the
    // result can't depend on one lucky alignment.
    for (float start : {0.0f, 0.13f, 0.31f}) {
      SCOPED_TRACE(testing::Message() << fps << " fps, starting " << start << " m back");
      test::HeadlessRuntime rt;
      rt.Load("Physics", [](Scene&) {});
      Scene& s = rt.scene();
      SceneObject& ground = s.CreateObject("Ground");
      ground.node().SetPosition({0, -0.5f, 0});
      ground.AddComponent<BoxCollider>().SetSize({400, 1, 400});
      SceneObject& target = s.CreateObject("Player");
      target.node().SetPosition({0, 0.5f, 0});
      target.AddComponent<BoxCollider>().SetSize({1, 1, 1});
      target.AddComponent<Rigidbody>().SetMass(1.0f);
      auto& log = target.AddComponent<ContactLog>();
      SceneObject& lorry = s.CreateObject("Lorry");
      lorry.node().SetPosition({-6.0f - start, 0.6f, 0});
      lorry.AddComponent<BoxCollider>().SetSize({2, 1, 1});
      Rigidbody& body = lorry.AddComponent<Rigidbody>();
      body.SetKinematic(true);
      body.SetUseGravity(false);
      rt.Frames(10, 1.0f / fps);  // the box settles
      // Drops the box's own landing on the ground, which would otherwise end the loop below before
      // the lorry arrives.
      log.enters.clear();
      constexpr float kSpeed = 15.0f;
      for (int frame = 0; frame < 200 && log.enters.empty(); ++frame) {
        // At 30 fps the lorry moves 0.5 m a frame while one or two steps run. Dividing by step
        // time alone would give 25 or 12.5 m/s, so the reported speed must not follow that
        // pattern.
        lorry.node().SetPosition(lorry.node().position() + Vector3(kSpeed / fps, 0, 0));
        rt.Frames(1, 1.0f / fps);
      }
      std::erase_if(log.enters, [](const ContactLog::Enter& e) { return e.other != "Lorry"; });
      ASSERT_FALSE(log.enters.empty());
      // The 5 percent tolerance is 0.75 m/s, far tighter than the error of a speed taken from a
      // single uneven step.
      EXPECT_NEAR(log.enters[0].relativeVelocity.x, kSpeed, kSpeed * 0.05f);
    }
  }
}

}  // namespace
}  // namespace pc
