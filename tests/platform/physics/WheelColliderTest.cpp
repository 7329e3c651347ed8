/*
 * Drives a four-wheeled car through settling, accelerating, braking, steering, sliding and losing
 * its wheels, and checks the friction curve by itself. MakeCar builds the hull, wheels and body,
 * and the tests then set torques, steer angles or velocities, advance the world with Steps and
 * read back the body's motion and each wheel's ground hit. Ranges come from simple mechanics
 * worked out beside the checks, with room for suspension movement and slip. The wheel order in Car
 * matters throughout: 0 and 1 are steered, 2 and 3 are driven.
 */
#include <array>

#include "PhysicsFixture.h"

namespace pc {
namespace {

using test::ContactLog;
using test::PhysicsTestBase;

constexpr float kRadius = 0.35f;
constexpr float kTravel = 0.3f;

// A car: a hull box on a body, four wheels whose suspension tops sit inside the hull.
struct Car {
  Rigidbody* body = nullptr;
  std::array<WheelCollider*, 4> wheels{};  // front left, front right, rear left, rear right
  ContactLog* log = nullptr;
  WheelCollider& frontLeft() const { return *wheels[0]; }
};

class WheelColliderTest : public PhysicsTestBase {
 protected:
  Car MakeCar(const Vector3& position, float mass = 1500.0f) {
    Car car;
    SceneObject& root = Object("Car", position);
    BoxCollider& hull = root.AddComponent<BoxCollider>();
    // The hull's underside is at 0.3 - 0.25 = 0.05 above the root. That leaves it 0.55 m clear of
    // the ground at rest height and sets where the car lies without wheels.
    hull.SetCenter({0, 0.3f, 0});
    hull.SetSize({1.8f, 0.5f, 4.2f});
    car.log = &root.AddComponent<ContactLog>();
    const Vector3 places[4] = {{-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};
    for (int i = 0; i < 4; ++i) {
      // Each wheel's position is given in world space, so the car's own position is added even
      // though the wheel is a child of the root.
      SceneObject& w = Object("Wheel" + std::to_string(i), position + places[i], &root.node());
      WheelCollider& wheel = w.AddComponent<WheelCollider>();
      wheel.SetRadius(kRadius);
      wheel.SetSuspensionDistance(kTravel);
      car.wheels[static_cast<size_t>(i)] = &wheel;
    }
    car.body = &root.AddComponent<Rigidbody>();
    car.body->SetMass(mass);
    return car;
  }

  // Root height when every wheel sits at half travel on the ground at y = 0.
  static float RestHeight() { return kRadius + kTravel * 0.5f; }

  // Signed speed along the car's own forward axis: negative when it rolls backward, and blind to
  // sideways sliding.
  static float Speed(const Car& car) {
    return Vector3::Dot(car.body->velocity(), car.body->node().forward());
  }
};

TEST_F(WheelColliderTest, ACarOfAnyUsualMassSettlesOnItsWheelsAndStaysStill) {
  Ground();
  for (float mass : {1200.0f, 1500.0f, 1800.0f}) {
    // The car starts 0.5 m above its rest height, so the suspension has to catch a real drop
    // without letting the hull touch down.
    Car car = MakeCar({0, 1.0f, 0}, mass);
    Steps(150);
    for (WheelCollider* w : car.wheels) {
      ASSERT_TRUE(w->isGrounded()) << mass;
      EXPECT_NEAR(w->sprungMass(), mass / 4.0f, 1e-3f);
    }
    Vector3 settled = car.body->position();
    EXPECT_NEAR(settled.y, RestHeight(), 0.02f) << mass;
    Steps(150);
    EXPECT_LT(Vector3::Distance(car.body->position(), settled), 0.005f) << "no creep at rest, " << mass;
    EXPECT_LT(car.body->velocity().magnitude(), 0.01f) << mass;
    EXPECT_LT(Quaternion::Angle(car.body->rotation(), Quaternion::identity()), 0.2f) << mass;
    EXPECT_TRUE(car.log->enters.empty()) << "the hull never touched the ground, " << mass;

    WheelHit hit;
    ASSERT_TRUE(car.frontLeft().GetGroundHit(hit));
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    // Each wheel carries a quarter of the weight: for 1500 kg, 375 * 9.81 = 3679 N, with 75 N
    // allowed either way.
    EXPECT_NEAR(hit.force, mass / 4.0f * 9.81f, mass * 0.05f);
    EXPECT_EQ(hit.collider->owner().name(), "Ground");
    Vector3 pose;
    Quaternion rot;
    car.frontLeft().GetWorldPose(pose, rot);
    EXPECT_NEAR(pose.y, kRadius, 0.02f) << "the wheel model touches the ground";
    Destroy(car.body->owner());
    Steps(1);
  }
}

TEST_F(WheelColliderTest, MotorTorqueDrivesTheCarForwardAndTheBrakesStopIt) {
  Ground();
  Car car = MakeCar({0, RestHeight(), 0});
  Steps(50);
  car.wheels[2]->SetMotorTorque(300.0f);
  car.wheels[3]->SetMotorTorque(300.0f);
  float maxTilt = 0.0f;
  for (int i = 0; i < 150; ++i) {
    Steps(1);
    maxTilt = std::max(maxTilt, Quaternion::Angle(car.body->rotation(), Quaternion::identity()));
  }
  // 600 N m over 0.35 m wheels on 1500 kg: about 1.1 m/s^2 for 3 s.
  EXPECT_NEAR(Speed(car), 3.4f, 0.4f);
  EXPECT_NEAR(car.body->position().x, 0.0f, 0.02f) << "it drives straight";
  EXPECT_LT(maxTilt, 3.0f);
  // The front wheels are not driven, so they roll at ground speed: 3.4 m/s over a 0.35 m radius is
  // about 93 rpm.
  EXPECT_NEAR(car.wheels[0]->rpm(), Speed(car) / kRadius * 60.0f / (2.0f * Mathf::PI), 2.0f);
  WheelHit hit;
  ASSERT_TRUE(car.wheels[2]->GetGroundHit(hit));
  EXPECT_GT(hit.forwardSlip, 0.0f);
  EXPECT_LT(hit.forwardSlip, car.wheels[2]->forwardFriction().extremumSlip) << "the tyre grips";
  EXPECT_NEAR(hit.forwardDir.z, 1.0f, 1e-3f);
  EXPECT_NEAR(hit.sidewaysDir.x, 1.0f, 1e-3f);

  for (WheelCollider* w : car.wheels) {
    w->SetMotorTorque(0.0f);
    w->SetBrakeTorque(1500.0f);
  }
  Steps(100);
  EXPECT_LT(std::fabs(Speed(car)), 0.02f);
  Vector3 stopped = car.body->position();
  // A second wait after the stop, since brakes that only slow the wheels could still let the car
  // creep.
  Steps(100);
  EXPECT_LT(Vector3::Distance(car.body->position(), stopped), 0.005f) << "held by the brakes";
  EXPECT_NEAR(car.wheels[0]->rpm(), 0.0f, 0.5f);
}

TEST_F(WheelColliderTest, TooMuchTorqueSpinsTheWheelsAndLockedBrakesSlide) {
  Ground();
  Car car = MakeCar({0, RestHeight(), 0});
  Steps(50);
  // Together the two wheels ask for 8000 / 0.35 = 22,900 N, more than the car's whole weight of
  // 14,700 N, so the tyres cannot pass it on and the wheels spin up.
  for (int i : {2, 3}) car.wheels[static_cast<size_t>(i)]->SetMotorTorque(4000.0f);
  Steps(50);
  WheelHit hit;
  ASSERT_TRUE(car.wheels[2]->GetGroundHit(hit));
  EXPECT_GT(hit.forwardSlip, car.wheels[2]->forwardFriction().extremumSlip) << "wheelspin";
  EXPECT_GT(car.wheels[2]->rpm(), car.wheels[0]->rpm() * 1.2f);
  EXPECT_GT(Speed(car), 2.0f);

  for (WheelCollider* w : car.wheels) {
    w->SetMotorTorque(0.0f);
    w->SetBrakeTorque(50000.0f);
  }
  float before = Speed(car);
  Steps(5);
  ASSERT_TRUE(car.wheels[0]->GetGroundHit(hit));
  // Slip is negative when the wheel turns slower than the ground passes beneath it. It is read
  // after just five steps, while the car is still moving.
  EXPECT_LT(hit.forwardSlip, -0.5f) << "locked wheels slide";
  EXPECT_LT(Speed(car), before);
  Steps(200);
  EXPECT_LT(std::fabs(Speed(car)), 0.02f);
}

TEST_F(WheelColliderTest, SteeringRightTurnsTheCarRight) {
  Ground();
  Car car = MakeCar({0, RestHeight(), 0});
  Steps(20);
  car.body->SetVelocity({0, 0, 8});
  car.wheels[0]->SetSteerAngle(15.0f);
  car.wheels[1]->SetSteerAngle(15.0f);
  Steps(50);
  // Euler angles may come back as 350 for a turn of -10. DeltaAngle makes the yaw signed, so a
  // left turn cannot pass as a large right turn.
  float yaw = Mathf::DeltaAngle(0.0f, car.body->rotation().eulerAngles().y);
  EXPECT_GT(yaw, 10.0f);
  EXPECT_GT(car.body->position().x, 0.5f);
  // 0.94 is the cosine of about 20 degrees, the largest lean allowed.
  EXPECT_GT(car.body->node().up().y, 0.94f) << "it leans into the turn, it does not roll over";
  WheelHit hit;
  ASSERT_TRUE(car.wheels[0]->GetGroundHit(hit));
  Vector3 pose;
  Quaternion rot;
  car.wheels[0]->GetWorldPose(pose, rot);
  float modelYaw =
      Vector3::SignedAngle(car.body->node().right(), rot * Vector3::right(), car.body->node().up());
  EXPECT_NEAR(modelYaw, 15.0f, 1.0f) << "the wheel model's axle shows the steer angle";
}

TEST_F(WheelColliderTest, ACarSlidingSidewaysWhileLeaningKeepsItsRideHeight) {
  Ground();
  Car car = MakeCar({0, RestHeight(), 0});
  for (WheelCollider* w : car.wheels) {
    WheelFrictionCurve side = w->sidewaysFriction();
    side.stiffness = 0.3f;  // a wet road: it slides, leaning out, instead of tipping over
    w->SetSidewaysFriction(side);
  }
  Steps(50);
  car.body->SetVelocity({15, 0, 0});
  float lowest = 10.0f, highest = -10.0f;
  // Height is sampled at each step, because a short hop or dip in the middle of the slide would be
  // gone by the end.
  for (int i = 0; i < 50; ++i) {
    Steps(1);
    lowest = std::min(lowest, car.body->position().y);
    highest = std::max(highest, car.body->position().y);
  }
  EXPECT_GT(car.body->velocity().x, 5.0f);
  EXPECT_GT(car.body->node().up().x, 0.02f) << "its top leans on, the way it slides";
  EXPECT_GT(lowest, RestHeight() - 0.025f);
  EXPECT_LT(highest, RestHeight() + 0.025f);
}

TEST_F(WheelColliderTest, ADisabledWheelIsNotGroundedAndCarriesNothing) {
  Ground();
  Car car = MakeCar({0, RestHeight(), 0});
  Steps(20);
  for (WheelCollider* w : car.wheels) w->SetEnabled(false);
  Steps(100);
  for (WheelCollider* w : car.wheels) {
    EXPECT_FALSE(w->isGrounded());
    WheelHit hit;
    EXPECT_FALSE(w->GetGroundHit(hit));
  }
  // With the hull's underside 0.05 above the root, lying on the ground puts the root at -0.05.
  // Enabled again, the wheels have to lift the car by 0.55 m.
  EXPECT_NEAR(car.body->position().y, -0.05f, 0.03f) << "the car sits on its hull";
  EXPECT_EQ(car.log->enters.size(), 1u);
  for (WheelCollider* w : car.wheels) w->SetEnabled(true);
  Steps(100);
  EXPECT_NEAR(car.body->position().y, RestHeight(), 0.03f) << "and stands up again";
}

TEST_F(WheelColliderTest, FrictionCurvesRiseToTheExtremumAndSettleOnTheAsymptote) {
  // The curve peaks at 1.0 for slip 0.4 and stays at 0.5 from slip 0.8 on. Slip 0.6 is halfway
  // down, giving 0.75, and the sign of the slip makes no difference.
  WheelFrictionCurve curve{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
  struct Case {
    float slip, value;
  } cases[] = {{0.0f, 0.0f},  {0.2f, 0.5f}, {0.4f, 1.0f}, {-0.4f, 1.0f},
               {0.6f, 0.75f}, {0.8f, 0.5f}, {5.0f, 0.5f}};
  for (const Case& c : cases) EXPECT_NEAR(curve.Evaluate(c.slip), c.value, 1e-4f) << c.slip;
}

}  // namespace
}  // namespace pc
