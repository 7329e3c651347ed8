/*
 * Checks how a rigid body answers forces, settings and node moves, by placing boxes in a test
 * world and advancing it by hand. The fixture supplies the ground, the bodies and Steps, and the
 * expected values follow from a step of 0.02 s, so 50 steps make one second. Immediate effects are
 * read before a step is taken, the others after it. Tests that loop over cases destroy their body
 * and step once more, so that the next case starts in an empty spot.
 */
#include "PhysicsFixture.h"

namespace pc {
namespace {

using test::PhysicsTestBase;

class RigidbodyTest : public PhysicsTestBase {};

TEST_F(RigidbodyTest, ABoxFallsUnderGravityAndComesToRestOnTheGround) {
  Ground();
  Rigidbody& box = DynamicBox("Box", {0, 5, 0});
  Steps(25);  // 0.5 s of free fall: 0.5 g t^2 = 1.23 m
  EXPECT_NEAR(box.position().y, 5.0f - 1.226f, 0.05f);
  EXPECT_NEAR(box.velocity().y, -9.81f * 0.5f, 0.1f);

  Steps(250);
  // The ground's top is at y = 0, so a unit box at rest has its centre half a metre up.
  EXPECT_NEAR(box.position().y, 0.5f, 0.03f);
  EXPECT_NEAR(box.position().x, 0.0f, 0.01f);
  EXPECT_LT(box.velocity().magnitude(), 0.05f);
  EXPECT_LT(Quaternion::Angle(box.rotation(), Quaternion::identity()), 1.0f);
  EXPECT_TRUE(box.IsSleeping()) << "a box at rest for seconds goes to sleep";
}

// The four modes differ in whether they divide by mass and whether they multiply by the step time.
// For 10 on 2 kg that gives 0.1, 0.2, 5 and 10 m/s, far enough apart that mixing up two modes
// fails.
TEST_F(RigidbodyTest, ForceModesChangeTheVelocityByTheirRules) {
  struct Case {
    ForceMode mode;
    float expected;  // m/s after one step for 10 N(-ish) on 2 kg
  } cases[] = {
      {ForceMode::Force, 10.0f / 2.0f * 0.02f},
      {ForceMode::Acceleration, 10.0f * 0.02f},
      {ForceMode::Impulse, 10.0f / 2.0f},
      {ForceMode::VelocityChange, 10.0f},
  };
  for (const Case& c : cases) {
    Rigidbody& rb = DynamicBox("Box", {0, 100, 0}, Vector3::one(), 2.0f);
    rb.SetUseGravity(false);
    rb.AddForce({10, 0, 0}, c.mode);
    Steps(1);
    EXPECT_NEAR(rb.velocity().x, c.expected, 1e-3f) << static_cast<int>(c.mode);
    Destroy(rb.owner());
    Steps(1);
  }
}

TEST_F(RigidbodyTest, AnInstantVelocityChangeIgnoresMassAndActsBeforeTheStep) {
  Rigidbody& heavy = DynamicBox("Heavy", {0, 50, 0}, Vector3::one(), 1500.0f);
  heavy.SetUseGravity(false);
  heavy.AddForce({0, 0, 10}, ForceMode::VelocityChange);
  // Read before any step, because the change must be visible at once. The 50 steps that follow
  // last one second, so 10 m/s carries the body 10 m despite its 1500 kg.
  EXPECT_NEAR(heavy.velocity().z, 10.0f, 1e-4f);
  Steps(50);
  EXPECT_NEAR(heavy.position().z, 10.0f, 0.05f);
}

TEST_F(RigidbodyTest, AForceAtAnOffCentrePointAlsoTurnsTheBody) {
  Rigidbody& rb = DynamicBox("Box", {0, 50, 0});
  rb.SetUseGravity(false);
  rb.AddForceAtPosition({0, 0, 1}, rb.position() + Vector3(0.5f, 0, 0), ForceMode::Impulse);
  EXPECT_NEAR(rb.velocity().z, 1.0f, 1e-4f);
  // Pushing +z at +x yaws the box: +z turns toward -x, a negative turn about y.
  EXPECT_LT(rb.angularVelocity().y, -1.0f);
  Vector3 edge = rb.position() + Vector3(0.5f, 0, 0);
  // The spin adds to the linear motion at this edge: (0, -3, 0) x (0.5, 0, 0) gives 1.5 m/s more
  // along z.
  EXPECT_GT(rb.GetPointVelocity(edge).z, rb.velocity().z);
}

TEST_F(RigidbodyTest, FrozenConstraintsHoldABodyStill) {
  Ground();
  Rigidbody& prop = DynamicBox("Prop", {0, 0.5f, 0});
  prop.SetConstraints(RigidbodyConstraints::FreezeAll);
  prop.SetUseGravity(false);
  Rigidbody& ram = DynamicBox("Ram", {-3, 0.6f, 0}, Vector3::one(), 5.0f);
  ram.SetVelocity({8, 0, 0});
  Steps(60);
  // Unit boxes meet when the ram's centre is near x = -1. Without this check the prop could pass
  // simply because nothing hit it.
  EXPECT_GT(ram.position().x, -2.0f) << "the ram reached the prop";
  EXPECT_NEAR(prop.position().x, 0.0f, 1e-3f);
  EXPECT_NEAR(prop.position().y, 0.5f, 1e-3f);
  EXPECT_NEAR(prop.position().z, 0.0f, 1e-3f);
  EXPECT_LT(Quaternion::Angle(prop.rotation(), Quaternion::identity()), 0.1f);
}

TEST_F(RigidbodyTest, EachFrozenAxisHoldsOnlyItself) {
  struct Case {
    RigidbodyConstraints constraints;
    bool movesX, movesY;
    bool turns;
  } cases[] = {
      {RigidbodyConstraints::None, true, true, true},
      {RigidbodyConstraints::FreezePositionY, true, false, true},
      {RigidbodyConstraints::FreezePositionX | RigidbodyConstraints::FreezeRotation, false, true, false},
  };
  // Ten steps last 0.2 s. A free body then moves 0.6 m along x, falls about 0.2 m and turns 0.4
  // rad, or 23 degrees, so each threshold separates free from frozen clearly.
  for (const Case& c : cases) {
    Rigidbody& rb = DynamicBox("Box", {0, 100, 0});
    rb.SetConstraints(c.constraints);
    rb.SetVelocity({3, 0, 0});
    rb.SetAngularVelocity({0, 2, 0});
    Steps(10);
    EXPECT_EQ(std::fabs(rb.position().x) > 0.1f, c.movesX);
    EXPECT_EQ(rb.position().y < 99.9f, c.movesY);
    EXPECT_EQ(Quaternion::Angle(rb.rotation(), Quaternion::identity()) > 1.0f, c.turns);
    Destroy(rb.owner());
    Steps(1);
  }
}

TEST_F(RigidbodyTest, WithoutGravityABodyFloatsAndGlobalGravityCanPointUp) {
  Rigidbody& floating = DynamicBox("Float", {0, 10, 0});
  floating.SetUseGravity(false);
  Rigidbody& falling = DynamicBox("Fall", {5, 10, 0});
  Steps(20);
  EXPECT_NEAR(floating.position().y, 10.0f, 1e-4f);
  EXPECT_LT(falling.position().y, 9.5f);

  Physics::SetGravity({0, 8, 0});
  EXPECT_EQ(Physics::gravity(), Vector3(0, 8, 0));
  float before = falling.position().y;
  // The body enters this second falling at about 3.9 m/s. Gravity of +8 brings it to about +4.1
  // m/s and nearly back to where it was, hence the loose bound on height and the strict one on
  // direction.
  Steps(50);
  EXPECT_GT(falling.velocity().y, 0.0f);
  EXPECT_GT(falling.position().y, before - 1.0f);
}

TEST_F(RigidbodyTest, DragSlowsABodyDown) {
  Rigidbody& rb = DynamicBox("Box", {0, 100, 0});
  rb.SetUseGravity(false);
  rb.SetDrag(1.0f);
  rb.SetVelocity({10, 0, 0});
  // Drag scales the velocity by 1 - drag * step in each step, so the expected value is a power and
  // not the exponential e^-1, which would give 3.68 instead of 3.64.
  Steps(50);  // (1 - 0.02)^50 = 0.364
  EXPECT_NEAR(rb.velocity().x, 10.0f * std::pow(0.98f, 50.0f), 0.05f);
}

TEST_F(RigidbodyTest, MovingTheNodeTeleportsADynamicBodyAndKeepsItsVelocity) {
  Rigidbody& rb = DynamicBox("Box", {0, 100, 0});
  rb.SetUseGravity(false);
  rb.SetVelocity({1, 0, 0});
  Steps(5);
  rb.node().SetPosition({50, 20, -30});
  Steps(1);
  // The step starts from the node's new position and then moves on at the kept velocity: 50 + 1 *
  // 0.02 = 50.02.
  EXPECT_NEAR(rb.position().x, 50.02f, 1e-3f);
  EXPECT_NEAR(rb.position().y, 20.0f, 1e-3f);
  EXPECT_NEAR(rb.position().z, -30.0f, 1e-3f);
  EXPECT_NEAR(rb.velocity().x, 1.0f, 1e-4f);
}

TEST_F(RigidbodyTest, AKinematicBodyIgnoresGravityAndForcesAndTakesItsVelocityFromItsMotion) {
  Rigidbody& rb = DynamicBox("Kinematic", {0, 10, 0});
  rb.SetKinematic(true);
  // The force is given while the body is already kinematic and must have no effect, not even a
  // delayed one in the steps that follow.
  rb.AddForce({100, 0, 0}, ForceMode::VelocityChange);
  Steps(10);
  EXPECT_EQ(rb.position(), Vector3(0, 10, 0));
  EXPECT_EQ(rb.velocity(), Vector3::zero());

  rb.MovePosition({0.2f, 10, 0});
  Steps(1);
  EXPECT_NEAR(rb.position().x, 0.2f, 1e-5f);
  EXPECT_NEAR(rb.velocity().x, 10.0f, 1e-2f);  // 0.2 m in 0.02 s

  rb.node().SetPosition({0.3f, 10, 0});  // a teleport by game code counts as motion too
  Steps(1);
  EXPECT_NEAR(rb.velocity().x, 5.0f, 1e-2f);
  // A step without a move brings the velocity back to zero, so the last motion is not carried on.
  Steps(1);
  EXPECT_NEAR(rb.velocity().x, 0.0f, 1e-4f);

  // Taken as motion, this jump of about 10 km in one step would mean some 500,000 m/s, which would
  // be passed on to whatever the body touched. A jump this long therefore yields zero velocity.
  rb.node().SetPosition({0, -10000, 0});  // parked out of sight: placed, not driven
  Steps(1);
  EXPECT_EQ(rb.velocity(), Vector3::zero());
  EXPECT_EQ(rb.position(), Vector3(0, -10000, 0));
}

TEST_F(RigidbodyTest, ContinuousCollisionDetectionStopsAFastBodyTunnelling) {
  StaticBox("Wall", {0, 50, 5}, {10, 10, 0.2f});
  // The wall spans z = 4.9 to 5.1. In 3 m steps the bullet's centre goes from 3 to 6, so at no
  // step do the two overlap, and a discrete check has nothing to find.
  for (CollisionDetectionMode mode : {CollisionDetectionMode::Discrete, CollisionDetectionMode::Continuous}) {
    SceneObject& o = Object("Bullet", {0, 50, 0});
    o.AddComponent<SphereCollider>().SetRadius(0.1f);
    Rigidbody& rb = o.AddComponent<Rigidbody>();
    rb.SetUseGravity(false);
    rb.SetCollisionDetectionMode(mode);
    rb.SetVelocity({0, 0, 150});  // 3 m per step
    Steps(5);
    if (mode == CollisionDetectionMode::Discrete) {
      EXPECT_GT(rb.position().z, 6.0f) << "passes straight through";
    } else {
      EXPECT_LT(rb.position().z, 5.0f) << "stopped at the wall";
    }
    Destroy(o);
    Steps(1);
  }
}

TEST_F(RigidbodyTest, SleepStopsABodyUntilItIsWokenOrHit) {
  Rigidbody& rb = DynamicBox("Box", {0, 10, 0});
  Steps(5);
  rb.Sleep();
  EXPECT_TRUE(rb.IsSleeping());
  float y = rb.position().y;
  Steps(20);
  // Compared exactly, since a sleeping body must not move at all, although it was falling when it
  // was put to sleep.
  EXPECT_EQ(rb.position().y, y);
  rb.WakeUp();
  EXPECT_FALSE(rb.IsSleeping());
  Steps(20);
  EXPECT_LT(rb.position().y, y - 0.5f);
}

TEST_F(RigidbodyTest, SettingsMadeBeforeTheBodyIsInTheWorldApplyWhenItJoins) {
  SceneObject& o = scene().CreateObject("Late");
  // Inactive first, so the components are added and configured while the body has no place in the
  // world yet. The settings have to be kept and applied on activation.
  o.SetActive(false);
  o.node().SetPosition({0, 10, 0});
  o.AddComponent<BoxCollider>();
  Rigidbody& rb = o.AddComponent<Rigidbody>();
  rb.SetUseGravity(false);
  rb.SetVelocity({0, 0, 2});
  rb.Sleep();
  o.SetActive(true);
  EXPECT_TRUE(rb.IsSleeping());
  rb.WakeUp();
  // The velocity set before Sleep must survive both the sleep and the joining: ten steps at 2 m/s
  // make 0.4 m. The unchanged height shows that the gravity setting was kept too.
  Steps(10);
  EXPECT_NEAR(rb.position().z, 0.4f, 1e-3f);
  EXPECT_NEAR(rb.position().y, 10.0f, 1e-4f);
}

TEST_F(RigidbodyTest, TheCentreOfMassComesFromTheCollidersUntilSet) {
  SceneObject& o = Object("Car", {0, 50, 0});
  BoxCollider& front = o.AddComponent<BoxCollider>();
  front.SetCenter({0, 0, 1});
  front.SetSize({1, 1, 2});  // volume 2 at z = 1
  SceneObject& child = Object("Rear", {0, 50, -1}, &o.node());
  child.AddComponent<BoxCollider>();  // volume 1 at z = -1
  Rigidbody& rb = o.AddComponent<Rigidbody>();
  // Colliders weigh in by volume, including those on child nodes: (2 * 1 + 1 * -1) / 3 = 1/3.
  EXPECT_NEAR(rb.centerOfMass().z, 1.0f / 3.0f, 1e-4f);
  EXPECT_NEAR(rb.worldCenterOfMass().y, 50.0f, 1e-4f);
  rb.SetCenterOfMass({0, -0.5f, 0});
  EXPECT_EQ(rb.centerOfMass(), Vector3(0, -0.5f, 0));
  EXPECT_NEAR(rb.worldCenterOfMass().y, 49.5f, 1e-4f);
  EXPECT_NEAR(rb.position().y, 50.0f, 1e-4f) << "moving the centre does not move the node";
  // Reset must go back to the value computed from the colliders, not to the node's origin.
  rb.ResetCenterOfMass();
  EXPECT_NEAR(rb.centerOfMass().z, 1.0f / 3.0f, 1e-4f);
}

TEST_F(RigidbodyTest, InterpolationGivesThePoseBetweenTheLastTwoSteps) {
  Rigidbody& rb = DynamicBox("Box", {0, 100, 0});
  rb.SetUseGravity(false);
  rb.SetInterpolation(RigidbodyInterpolation::Interpolate);
  rb.SetVelocity({10, 0, 0});
  Steps(3);
  rt.Frames(1, 0.01f);  // half a step past the last one
  float x = rb.position().x;
  // The drawn pose runs one step behind. The last two steps are 0.2 m apart, and half a step past
  // the newer one the blend is halfway between them, 0.1 m behind the body.
  EXPECT_NEAR(rb.interpolatedPosition().x, x - 0.1f, 1e-3f);
  rb.SetInterpolation(RigidbodyInterpolation::None);
  EXPECT_EQ(rb.interpolatedPosition(), rb.position());
}

// What the renderer draws comes from the node alone: the body's last two steps
// and the wheel's travel, steer and spin, kept up to date and taken back when
// the body or the wheel leaves the world.
TEST_F(RigidbodyTest, BodiesAndWheelsPublishTheirDrawPoseOnTheirNodes) {
  Rigidbody& rb = DynamicBox("Box", {0, 100, 0});
  rb.SetUseGravity(false);
  rb.SetVelocity({10, 0, 0});
  SceneObject& wheelObject = Object("Wheel", {1, 0, 0}, &rb.node());
  WheelCollider& wheel = wheelObject.AddComponent<WheelCollider>();
  const SceneNode& bodyNode = rb.node();
  ASSERT_NE(bodyNode.drawPose(), nullptr);
  EXPECT_TRUE(bodyNode.drawPose()->body);
  EXPECT_EQ(bodyNode.drawPose()->blend, NodeDrawPose::Blend::None);

  rb.SetInterpolation(RigidbodyInterpolation::Interpolate);
  Steps(3);
  const NodeDrawPose& b = *bodyNode.drawPose();
  EXPECT_EQ(b.blend, NodeDrawPose::Blend::Interpolate);
  EXPECT_EQ(b.stepPosition, rb.position());
  EXPECT_NEAR(b.previousPosition.x, rb.position().x - 10.0f * 0.02f, 1e-3f);
  EXPECT_DOUBLE_EQ(b.stepTime, Time::fixedTime());
  EXPECT_FLOAT_EQ(b.stepLength, Time::fixedDeltaTime());

  const NodeDrawPose* w = wheelObject.node().drawPose();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->wheel);
  EXPECT_FALSE(w->body);
  // The pointer read here is used again after SetSteerAngle, so the pose has to be updated in
  // place while the wheel stays enabled. Once the wheel is disabled, the node must be asked again.
  EXPECT_FLOAT_EQ(w->wheelDrop, wheel.suspensionDistance()) << "in the air: the whole travel";
  wheel.SetSteerAngle(25.0f);
  EXPECT_FLOAT_EQ(w->wheelSteerDegrees, 25.0f) << "steering shows before the next step";
  Vector3 position;
  Quaternion rotation;
  wheel.GetWorldPose(position, rotation);
  const SceneNode& wn = wheelObject.node();
  // GetWorldPose must agree with what can be rebuilt from the node alone: the wheel's centre in
  // node space, lowered along the node's up axis by the drop.
  EXPECT_EQ(position, wn.TransformPoint(w->wheelCenter) - (wn.rotation() * Vector3::up()) * w->wheelDrop);

  wheel.SetEnabled(false);
  EXPECT_EQ(wheelObject.node().drawPose(), nullptr);
  rb.SetEnabled(false);
  EXPECT_EQ(bodyNode.drawPose(), nullptr);
}

}  // namespace
}  // namespace pc
