// The off-road driving controller: inputs from a target and the obstacle fan,
// reversing, the wheel updates and the wheel-collider switch.

#include <gtest/gtest.h>

#include <cmath>

#include "TrafficVehicleWorld.h"

namespace pc::test {
namespace {

const Vector3 kCarPos{0.0f, 1.0f, 0.0f};

class DrivingTest : public ::testing::Test {
 protected:
  DrivingTest() : world(ActionWhenHit::SmartAIDynamicallyRejoin, FlatGround) {
    car = &world.AddCar(kCarPos);
    world.rt.Frames(1);
    h = car->handler;
  }

  // One controller step towards `target` from the car's place; returns the distance written.
  float Steer(const Vector3& target) {
    float distance = -1.0f;
    h->AIInputCalculation(car->root->node().position(), target, distance, Time::deltaTime());
    return distance;
  }

  TrafficVehicleWorld world;
  TrafficCar* car = nullptr;
  AICarHandler* h = nullptr;
};

TEST_F(DrivingTest, TargetDirectionAndSpeedGiveSteeringAndThrottle) {
  struct Case {
    const char* name;
    Vector3 offset;  // target relative to the car
    float speed;     // [mph]
    float horizontal;
    float acceleration;
  };
  const Case cases[] = {
      {"straight ahead, standing", {0, 0, 30}, 0.0f, 0.0f, 1.0f},
      {"10 degrees right",
       {30.0f * std::sin(10.0f * Mathf::Deg2Rad), 0, 30.0f * std::cos(10.0f * Mathf::Deg2Rad)},
       0.0f,
       0.5f,
       1.0f},
      {"90 degrees right", {30, 0, 0}, 0.0f, 1.0f, 1.0f},
      {"90 degrees left", {-30, 0, 0}, 0.0f, -1.0f, 1.0f},
      {"straight behind", {0, 0, -30}, 0.0f, 1.0f, 1.0f},
      {"full right at 40 mph", {30, 0, 0}, 40.0f, 1.0f, 0.0f},
      {"full right at 60 mph", {30, 0, 0}, 60.0f, 1.0f, -0.5f},
      {"straight ahead above top speed", {0, 0, 30}, 90.0f, 0.0f, 0.0f},
      {"full right above top speed", {30, 0, 0}, 90.0f, 1.0f, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h->Inputs = AICarInputs{};
    h->Inputs.Speed = c.speed;
    const Vector3 target = kCarPos + c.offset;
    EXPECT_NEAR(Steer(target), c.offset.magnitude(), 1e-4f);
    EXPECT_NEAR(h->Inputs.InputHorizontal, c.horizontal, 1e-4f);
    EXPECT_NEAR(h->Inputs.InputAcceleration, c.acceleration, 1e-4f);
    EXPECT_FALSE(h->Inputs.WantToReverse);
  }

  // The heading error is measured from the car's own heading.
  car->root->node().SetEulerAngles({0.0f, 90.0f, 0.0f});
  h->Inputs = AICarInputs{};
  Steer(kCarPos + Vector3(30, 0, 0));
  EXPECT_NEAR(h->Inputs.InputHorizontal, 0.0f, 1e-4f);
  Steer(kCarPos + Vector3(0, 0, -30));
  EXPECT_NEAR(h->Inputs.InputHorizontal, 1.0f, 1e-4f);
}

TEST_F(DrivingTest, ObstacleRaysCorrectSteeringAndScaleThrottle) {
  struct Case {
    const char* name;
    std::vector<float> hits;
    float previousHorizontal;
    float horizontal;
    float speedAdjustment;  // after the final clamp
    float acceleration;
    float reverseTimer;
  };
  const Case cases[] = {
      {"nothing seen", {-1, -1, -1, -1}, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
      {"far left ray", {9, -1, -1, -1}, 0.0f, 0.1f, 1.0f, 1.0f, 0.0f},
      {"near left ray", {-1, 2, -1, -1}, 0.0f, 0.6f, 1.0f, 1.0f, 0.0f},
      {"right ray", {-1, -1, -1, 14}, 0.0f, -0.6f, 1.0f, 1.0f, 0.0f},
      {"both sides", {9, 9, -1, 9}, 0.0f, 0.1f, 1.0f, 1.0f, 0.0f},
      {"centre at 12 m", {-1, -1, 12, -1}, 0.0f, -0.15f, 0.3f, 0.3f, 0.0f},
      {"centre at 12 m, steering right", {-1, -1, 12, -1}, 0.5f, 0.15f, 0.3f, 0.3f, 0.0f},
      {"centre at 5 m", {-1, -1, 5, -1}, 0.0f, -0.25f * (1.0f - 5.0f / 30.0f), 0.1f, 0.1f, 0.02f},
      {"centre at 3 m: blocked", {-1, -1, 3, -1}, 0.0f, -0.25f * 0.9f, 0.1f, 0.1f, 0.02f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h->Inputs = AICarInputs{};
    h->Inputs.InputHorizontal = c.previousHorizontal;
    h->RaycastHitDistance = c.hits;
    Steer(kCarPos + Vector3(0, 0, 30));
    EXPECT_NEAR(h->Inputs.InputHorizontal, c.horizontal, 1e-4f);
    EXPECT_NEAR(h->Inputs.RaycastSpeedAdjustment, c.speedAdjustment, 1e-4f);
    EXPECT_NEAR(h->Inputs.InputAcceleration, c.acceleration, 1e-4f);
    EXPECT_NEAR(h->Inputs.WantToReverseTimer, c.reverseTimer, 1e-4f);
  }

  // A fan without an exact centre ray never scales the throttle.
  h->Inputs = AICarInputs{};
  h->VisionAngle = 90.0f;
  h->RaycastHitDistance = {-1, -1, 2, -1, -1};
  Steer(kCarPos + Vector3(0, 0, 30));
  EXPECT_NEAR(h->Inputs.RaycastSpeedAdjustment, 1.0f, 1e-6f);
  EXPECT_NEAR(h->Inputs.InputHorizontal, Mathf::Clamp(2.0f * 20.0f * 2.0f / 90.0f - 1.0f + 1.1f, 0.0f, 1.0f),
              1e-4f);
  EXPECT_EQ(h->Inputs.WantToReverseTimer, 0.0f);
}

TEST_F(DrivingTest, AVehicleBacksOutAfterTwoSecondsBlockedAndForFiveSecondsAfterwards) {
  const Vector3 ahead = kCarPos + Vector3(0, 0, 30);
  const Vector3 right = kCarPos + Vector3(30, 0, 0);
  auto ticks = [](float seconds) { return static_cast<int>(std::lround(seconds / 0.02f)); };
  h->RaycastHitDistance = {-1, -1, 6, -1};
  h->Inputs.Speed = 20.0f;  // moving, so only the obstacle counts

  for (int i = 0; i < ticks(1.9f); ++i) Steer(ahead);
  EXPECT_FALSE(h->Inputs.WantToReverse);
  for (int i = 0; i < ticks(0.12f); ++i) Steer(ahead);
  ASSERT_TRUE(h->Inputs.WantToReverse);
  EXPECT_FLOAT_EQ(h->Inputs.WantToReverseTimer, 5.0f);
  Steer(right);
  EXPECT_FLOAT_EQ(h->Inputs.InputAcceleration, -0.2f);
  EXPECT_FLOAT_EQ(h->Inputs.InputHorizontal, -1.0f);  // mirrored, and no ray correction

  // Clear: it keeps backing out for 5 s, then the timer restarts from -8.
  h->RaycastHitDistance = {-1, -1, -1, -1};
  for (int i = 0; i < ticks(4.9f); ++i) Steer(ahead);
  EXPECT_TRUE(h->Inputs.WantToReverse);
  for (int i = 0; i < ticks(0.12f); ++i) Steer(ahead);
  EXPECT_FALSE(h->Inputs.WantToReverse);
  EXPECT_NEAR(h->Inputs.WantToReverseTimer, -8.0f, 0.05f);
  EXPECT_GT(h->Inputs.InputAcceleration, 0.9f);

  // The next reversal needs 10 s of obstruction.
  h->RaycastHitDistance = {-1, -1, 6, -1};
  for (int i = 0; i < ticks(9.9f); ++i) Steer(ahead);
  EXPECT_FALSE(h->Inputs.WantToReverse);
  for (int i = 0; i < ticks(0.12f); ++i) Steer(ahead);
  EXPECT_TRUE(h->Inputs.WantToReverse);

  // While clear and not reversing the timer drifts back to 0 at 1 per second.
  h->Inputs = AICarInputs{};
  h->Inputs.Speed = 20.0f;
  h->Inputs.WantToReverseTimer = -3.0f;
  h->RaycastHitDistance = {-1, -1, -1, -1};
  for (int i = 0; i < ticks(1.0f); ++i) Steer(ahead);
  EXPECT_NEAR(h->Inputs.WantToReverseTimer, -2.0f, 1e-3f);
}

TEST_F(DrivingTest, ThrottleWithoutReachingFiveMphCountsAsStuck) {
  const Vector3 ahead = kCarPos + Vector3(0, 0, 30);
  h->Inputs.Speed = 4.0f;
  Steer(ahead);  // the first tick reads the throttle of the tick before: none
  EXPECT_EQ(h->Inputs.WantToReverseTimer, 0.0f);
  for (int i = 0; i < 105; ++i) Steer(ahead);
  EXPECT_TRUE(h->Inputs.WantToReverse);
}

TEST(FixDegrees, TurnsByHalfATurnInto180Range) {
  const std::pair<float, float> cases[] = {{0, -180},   {90, -90}, {-90, 90},   {540, 0},   {180, 0},
                                           {360, -180}, {-180, 0}, {720, -180}, {-450, 90}, {270, 90}};
  for (auto [in, out] : cases) EXPECT_FLOAT_EQ(AICarHandler::FixDegrees(in), out) << in;
}

TEST_F(DrivingTest, HandbrakeAboveThirtyMphAtFullReverseThrottle) {
  h->Inputs.Speed = 35.0f;
  h->Inputs.InputAcceleration = -1.0f;
  h->UpdateVehicle(Time::deltaTime());
  EXPECT_TRUE(h->Inputs.IsHandbrakeActive);
  EXPECT_EQ(h->Inputs.InputBrake, 1.0f);
  EXPECT_FLOAT_EQ(h->Config.Slip, 0.35f);
  h->UpdateFrontWheels(Time::fixedDeltaTime());
  h->UpdateRearWheels();
  for (int i : {0, 1}) EXPECT_EQ(car->wheels[i]->brakeTorque(), 0.0f);
  for (int i : {2, 3}) EXPECT_EQ(car->wheels[i]->brakeTorque(), h->Config.ForceAmount);
  // Handbrake on: the rear wheels leave the slip where it is.
  EXPECT_FLOAT_EQ(h->Config.Slip, 0.35f);
  EXPECT_NEAR(car->wheels[2]->forwardFriction().stiffness, 1.0f / 0.35f, 1e-4f);

  // At 30 mph or with any other throttle there is no handbrake.
  h->Inputs.Speed = 30.5f;  // eased to 29.5 by the standing body
  h->UpdateVehicle(Time::deltaTime());
  EXPECT_FALSE(h->Inputs.IsHandbrakeActive);
  h->Inputs.Speed = 35.0f;
  h->Inputs.InputAcceleration = -0.9f;
  h->UpdateVehicle(Time::deltaTime());
  EXPECT_FALSE(h->Inputs.IsHandbrakeActive);
  EXPECT_EQ(h->Inputs.InputBrake, 1.0f);  // still braking against the motion
}

TEST_F(DrivingTest, BrakingAgainstTheMotionStiffensTheTyresThenTheyRelax) {
  h->Inputs.Speed = 61.0f;
  Steer(kCarPos + Vector3(30, 0, 0));
  EXPECT_NEAR(h->Inputs.InputAcceleration, -0.525f, 1e-4f);
  h->UpdateVehicle(Time::deltaTime());
  EXPECT_EQ(h->Inputs.InputBrake, 1.0f);
  EXPECT_FALSE(h->Inputs.IsHandbrakeActive);
  EXPECT_FLOAT_EQ(h->Config.Slip, 0.35f);

  // Two rear wheels per step, each easing the slip by 0.002 towards 1 above 1 mph.
  h->UpdateRearWheels();
  const float slip = 0.35f + (1.0f - 0.35f) * 0.002f;
  EXPECT_NEAR(h->Config.Slip, slip + (1.0f - slip) * 0.002f, 1e-6f);
  EXPECT_NEAR(car->wheels[3]->sidewaysFriction().stiffness, 1.0f / h->Config.Slip, 1e-5f);
  EXPECT_NEAR(car->wheels[2]->sidewaysFriction().stiffness, 1.0f / slip, 1e-5f);
}

TEST_F(DrivingTest, DriveDemandRisesByATenthOfTheGapAndDropsAtOnce) {
  h->Inputs.InputAcceleration = 1.0f;
  h->UpdateVehicle(Time::deltaTime());
  EXPECT_FLOAT_EQ(h->Inputs.WantedRPM, 550.0f);
  h->UpdateVehicle(Time::deltaTime());
  EXPECT_FLOAT_EQ(h->Inputs.WantedRPM, 550.0f + 495.0f);
  EXPECT_FLOAT_EQ(h->Inputs.RPMPercent, 1045.0f / 5500.0f);
  h->UpdateFrontWheels(Time::fixedDeltaTime());
  EXPECT_FLOAT_EQ(car->wheels[0]->motorTorque(), 1045.0f * 0.5f);
  h->UpdateRearWheels();
  EXPECT_FLOAT_EQ(car->wheels[2]->motorTorque(), 1045.0f);
  EXPECT_FLOAT_EQ(car->wheels[3]->motorTorque(), 1045.0f);

  h->Inputs.InputAcceleration = -0.2f;
  h->UpdateVehicle(Time::deltaTime());
  EXPECT_EQ(h->Inputs.WantedRPM, 0.0f);

  // Under full brake only the first rear wheel still gets the demand.
  h->Inputs.WantedRPM = 2000.0f;
  h->Inputs.InputBrake = 1.0f;
  h->UpdateRearWheels();
  EXPECT_EQ(car->wheels[2]->motorTorque(), 2000.0f);
  EXPECT_EQ(car->wheels[3]->motorTorque(), 0.0f);
  EXPECT_EQ(h->Inputs.WantedRPM, 0.0f);
}

TEST_F(DrivingTest, FrontWheelsSteerAtMostFiftyDegreesPerSecondToEighteenDegreesFullLock) {
  h->Inputs.InputHorizontal = 1.0f;
  h->UpdateFrontWheels(Time::fixedDeltaTime());
  EXPECT_NEAR(car->wheels[0]->steerAngle(), 1.0f, 1e-5f);  // 50 °/s × 0.02 s
  for (int i = 0; i < 40; ++i) h->UpdateFrontWheels(Time::fixedDeltaTime());
  for (int i : {0, 1}) EXPECT_NEAR(car->wheels[i]->steerAngle(), 18.0f, 1e-4f);
  EXPECT_EQ(car->wheels[2]->steerAngle(), 0.0f);
  // The same 0.9 factor at every speed with the default tuning.
  h->Inputs.SpeedPercent = 1.0f;
  h->Inputs.InputHorizontal = -1.0f;
  for (int i = 0; i < 80; ++i) h->UpdateFrontWheels(Time::fixedDeltaTime());
  EXPECT_NEAR(car->wheels[0]->steerAngle(), -18.0f, 1e-4f);
}

TEST_F(DrivingTest, TicksMoveSpeedDragAndWheelModels) {
  h->Inputs.InputHorizontal = 1.0f;
  h->Inputs.Speed = 10.0f;
  h->Config.Drag = 3.0f;
  const Quaternion before = car->wheelModels[2]->node().localRotation();
  h->UpdateVehicle(Time::deltaTime());
  // Standing body: the speed estimate eases to 0 by at most 50 mph/s.
  EXPECT_FLOAT_EQ(h->Inputs.Speed, 9.0f);
  EXPECT_NEAR(car->body->drag(), 3.0f * 0.05f, 1e-6f);
  EXPECT_NEAR(h->Config.Drag, 3.0f + (1.0f - 3.0f) * 0.02f, 1e-6f);
  // Rear wheel models spin about their own x axis; front ones also steer towards 20 °.
  EXPECT_NEAR(Quaternion::Angle(before, car->wheelModels[2]->node().localRotation()), 9.0f * 70.0f * 0.02f,
              1e-2f);
  EXPECT_GT(car->wheelModels[0]->node().localEulerAngles().y, 1.0f);
  EXPECT_NEAR(Mathf::DeltaAngle(car->wheelModels[3]->node().localEulerAngles().y, 0.0f), 0.0f, 1e-3f);

  // Only a body frozen exactly about Z is set level about Z.
  car->root->node().SetEulerAngles({0.0f, 30.0f, 12.0f});
  car->body->SetConstraints(RigidbodyConstraints::FreezeRotationZ | RigidbodyConstraints::FreezeRotationX);
  h->UpdateVehicle(Time::deltaTime());
  EXPECT_NEAR(car->root->node().localEulerAngles().z, 12.0f, 1e-3f);
  car->body->SetConstraints(RigidbodyConstraints::FreezeRotationZ);
  h->UpdateVehicle(Time::deltaTime());
  EXPECT_NEAR(car->root->node().localEulerAngles().z, 0.0f, 1e-3f);
  EXPECT_NEAR(car->root->node().localEulerAngles().y, 30.0f, 1e-3f);
}

TEST_F(DrivingTest, WheelColliderSwitchOnlyActsOnAChange) {
  // A template's wheels start enabled: asking for that again touches nothing.
  car->wheels[0]->SetEnabled(false);
  h->SetWheelCollidersActive(true);
  EXPECT_FALSE(car->wheels[0]->enabled());

  h->SetWheelCollidersActive(false);
  for (WheelCollider* w : car->wheels) EXPECT_FALSE(w->enabled());
  car->wheels[3]->SetEnabled(true);
  h->SetWheelCollidersActive(false);
  EXPECT_TRUE(car->wheels[3]->enabled());
  h->SetWheelCollidersActive(true);
  for (WheelCollider* w : car->wheels) EXPECT_TRUE(w->enabled());
}

// The fan against real obstacles, one sphere cast per tick.
TEST(ObstacleFan, RaysRefreshOneAtATimeAtTheirAngles) {
  auto obstacle = [](Scene& s, const char* name, float angle, float distance, const char* layer) {
    const Vector3 direction(std::sin(angle * Mathf::Deg2Rad), 0.0f, std::cos(angle * Mathf::Deg2Rad));
    AddBox(s, name, layer, kCarPos + direction * distance, {2.0f, 2.0f, 2.0f});
  };
  TrafficVehicleWorld world(ActionWhenHit::SmartAIDynamicallyRejoin, [&](Scene& s) {
    FlatGround(s);
    obstacle(s, "Ahead", 0.0f, 8.0f, "Obstacle");
    obstacle(s, "Right", 20.0f, 10.0f, "Obstacle");
    obstacle(s, "NotAnObstacle", -20.0f, 6.0f, "Props");
  });
  TrafficCar& car = world.AddCar(kCarPos);
  world.rt.Frames(1);
  AICarHandler& h = *car.handler;
  ASSERT_TRUE(h.RaycastHitDistance.empty());

  h.UpdateRaycasts();
  ASSERT_EQ(h.RaycastHitDistance.size(), 4u);
  EXPECT_EQ(h.RaycastHitDistance, (std::vector<float>{-1, -1, -1, -1}));
  EXPECT_EQ(h.CurRaycastId, 1);
  h.UpdateRaycasts();
  h.UpdateRaycasts();
  EXPECT_NEAR(h.RaycastHitDistance[2], 8.0f - 1.0f - 1.0f, 0.05f);
  EXPECT_EQ(h.RaycastHitDistance[3], -1.0f);
  h.UpdateRaycasts();
  EXPECT_GT(h.RaycastHitDistance[3], 6.0f);
  EXPECT_LT(h.RaycastHitDistance[3], 9.0f);
  EXPECT_EQ(h.RaycastHitDistance[1], -1.0f);
  EXPECT_EQ(h.CurRaycastId, 0);

  // The obstacle goes: the centre entry clears on its next turn only.
  Destroy(*world.rt.scene().Find("Ahead"));
  world.rt.Frames(1);
  h.UpdateRaycasts();
  h.UpdateRaycasts();
  EXPECT_GT(h.RaycastHitDistance[2], 0.0f);
  h.UpdateRaycasts();
  EXPECT_EQ(h.RaycastHitDistance[2], -1.0f);
}

// The controller with real wheels: an off-road car told to drive at a point gets there.
TEST(OffRoadDriving, ACarOffItsRailsDrivesItselfToATarget) {
  TrafficVehicleWorld world(ActionWhenHit::SmartAIDynamicallyRejoin, FlatGround);
  TrafficCar& car = world.AddCar({0.0f, 0.8f, 0.0f});
  world.rt.Frames(10);
  car.handler->DebugBringOffRoad();
  ASSERT_FALSE(car.record->IsOnRoad);
  const Vector3 target(25.0f, 0.0f, 40.0f);
  float distance = 1e9f;
  float topSpeed = 0.0f;
  for (int frame = 0; frame < 1000 && distance > 4.0f; ++frame) {
    car.handler->AIInputCalculation(car.root->node().position(), target, distance, Time::deltaTime());
    world.rt.Frames(1);
    topSpeed = std::max(topSpeed, car.handler->Inputs.Speed);
  }
  EXPECT_LE(distance, 4.0f) << "stopped at " << car.root->node().position();
  EXPECT_GT(topSpeed, 10.0f);
  EXPECT_GT(car.root->node().up().y, 0.9f);  // on its wheels
}

}  // namespace
}  // namespace pc::test
