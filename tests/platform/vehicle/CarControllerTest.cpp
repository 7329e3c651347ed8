/*
 * Drives a simulated car through whole manoeuvres and checks the outcome: speed, heading, slip,
 * gears, damage and the game's hooks. Most tests build a DrivingWorld, set or hold an input for
 * some time and read the controller afterwards. Limits are mostly tolerances, because the motion
 * comes from physics steps. Hooks and the behaviour preset are global, so what a car must see when
 * it wakes has to be set before its world is built, and the fixture clears both after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DrivingWorld.h"
#include "platform/math/Mathf.h"
#include "platform/physics/WheelCollider.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/CarControllerHooks.h"
#include "platform/vehicle/DeformableBody.h"

namespace pc {
namespace {

class CarControllerTest : public ::testing::Test {
 protected:
  // Hooks hold lambdas that capture a test's local variables by reference, so they must not
  // survive the test. The preset is reset as well, or it would shape the cars of later tests.
  void TearDown() override {
    CarControllerHooks::Clear();
    VehicleBehavior::Reset();
  }
};

// The world is given a top speed of 90. The car may overshoot it by 2 percent at most, to 91.8,
// and must end above 83.7.
TEST_F(CarControllerTest, FullThrottleOnFlatGroundReachesTopSpeedAndHoldsItUpright) {
  test::DrivingWorld w(90.0f);
  w.car->SetInput({1.0f, 0.0f, 0.0f, false});
  float at10 = 0.0f;
  for (int second = 1; second <= 25; ++second) {
    w.rt.Seconds(1.0f);
    if (second == 10) at10 = w.car->speed();
    // Checked every second and not only at the end, so a brief overshoot that settles later has a
    // chance to be caught.
    ASSERT_LT(w.car->speed(), 90.0f * 1.02f) << "over the top speed at " << second << " s";
  }
  EXPECT_GT(at10, 60.0f) << "too slow to pull away";
  EXPECT_GT(w.car->speed(), 90.0f * 0.93f);
  EXPECT_GT(w.car->node().up().y, 0.98f) << "the car tipped";
  EXPECT_NEAR(w.car->node().position().x, 0.0f, 1.0f) << "the car wandered off a straight line";
  EXPECT_GE(w.car->gear(), 4);
  EXPECT_GT(w.car->engineRpm(), w.car->settings().idleRpm);
}

TEST_F(CarControllerTest, BrakeStopsTheCarAndBrakingAtAStandstillReverses) {
  test::DrivingWorld w;
  w.SpeedUpTo(60.0f);
  ASSERT_GT(w.car->speed(), 55.0f);
  const float startZ = w.car->node().position().z;
  // Input fields are throttle, brake, steer and handbrake-style flag in this order of use: here
  // only the second, the foot brake, is applied.
  w.Hold({0.0f, 1.0f, 0.0f, false}, 4.0f);
  EXPECT_LT(w.car->speed(), 1.0f);
  // 60 km/h stops within ~25 m with good brakes; rolling out would take hundreds.
  EXPECT_LT(w.car->node().position().z - startZ, 30.0f);
  // The foot brake alone never reverses; the brake side of the throttle does once stopped.
  w.Hold({0.0f, 1.0f, 0.0f, false}, 1.0f);
  EXPECT_GT(w.car->forwardSpeed(), -0.3f);
  // Negative throttle on the standing car is what selects reverse, shown by gear -1.
  w.Hold({-1.0f, 0.0f, 0.0f, false}, 3.0f);
  EXPECT_LT(w.car->forwardSpeed(), -3.0f);
  EXPECT_EQ(w.car->gear(), -1);
  EXPECT_LT(w.car->speed(), w.car->settings().reverseTopSpeed * 1.05f);
}

TEST_F(CarControllerTest, ThrottleBrakesACarRollingBackBeforeDrivingForward) {
  test::DrivingWorld w;
  w.Hold({-1.0f, 0.0f, 0.0f, false}, 3.0f);
  ASSERT_LT(w.car->forwardSpeed(), -3.0f);
  w.car->SetInput({1.0f, 0.0f, 0.0f, false});
  // Two frames are enough for the input to act but not to stop the car, so it is still rolling
  // backward when the torque is read.
  w.rt.Frames(2);
  EXPECT_EQ(w.car->motorTorque(), 0.0f) << "drive torque against the direction of travel";
  w.rt.Seconds(4.0f);
  EXPECT_GT(w.car->forwardSpeed(), 3.0f);
}

TEST_F(CarControllerTest, SteeringTurnsTheCarTowardTheSteeredSide) {
  struct Case {
    float steer;
    float headingSign;  // a positive heading turns +z toward +x (right)
  };
  // A fresh world for each case keeps heading and position from carrying over. Multiplying by
  // headingSign lets one comparison serve both sides, while straight ahead needs its own check
  // because its sign is 0.
  for (const Case c : {Case{1.0f, 1.0f}, Case{-1.0f, -1.0f}, Case{0.0f, 0.0f}}) {
    test::DrivingWorld w;
    w.SpeedUpTo(40.0f);
    w.Hold({0.3f, 0.0f, c.steer, false}, 2.0f);
    if (c.headingSign == 0.0f) {
      EXPECT_NEAR(w.Heading(), 0.0f, 1.0f);
    } else {
      EXPECT_GT(w.Heading() * c.headingSign, 30.0f) << "steer " << c.steer;
      EXPECT_GT(w.car->node().position().x * c.headingSign, 3.0f) << "steer " << c.steer;
      EXPECT_NEAR(std::fabs(w.car->steerAngle()), 0.0f, 40.0f);
    }
    // The raw input is kept unchanged, so exact equality holds even though the wheel angle may
    // differ.
    EXPECT_EQ(w.car->steerInput(), c.steer);
  }
}

TEST_F(CarControllerTest, KilledEngineGivesNoDriveTorqueUntilStartedAgain) {
  test::DrivingWorld w;
  w.car->KillEngine();
  EXPECT_FALSE(w.car->engineRunning());
  w.Hold({1.0f, 0.0f, 0.0f, false}, 3.0f);
  EXPECT_EQ(w.car->motorTorque(), 0.0f);
  // Reads the wheel colliders too, since a controller reporting zero would not prove that no
  // torque reaches the wheels.
  for (const CarController::Wheel& wheel : w.car->wheels()) EXPECT_EQ(wheel.collider->motorTorque(), 0.0f);
  EXPECT_LT(w.car->speed(), 0.5f);
  EXPECT_EQ(w.car->engineRpm(), 0.0f);

  w.car->StartEngine();
  // The full throttle held before is never set again; it takes effect once the engine runs.
  w.rt.Seconds(3.0f);
  EXPECT_GT(w.car->motorTorque(), 0.0f);
  EXPECT_GT(w.car->speed(), 20.0f);
}

TEST_F(CarControllerTest, KillingTheEngineWhileDrivingLetsTheCarRollOutWithoutDrive) {
  test::DrivingWorld w;
  w.SpeedUpTo(50.0f);
  w.car->KillEngine();
  float last = w.car->speed();
  // Compares each half second with the one before, allowing 0.01 for physics noise, so the speed
  // may only fall.
  for (int i = 0; i < 10; ++i) {
    w.rt.Seconds(0.5f);
    EXPECT_LE(w.car->speed(), last + 0.01f) << "the car sped up with the engine off";
    last = w.car->speed();
  }
  EXPECT_GT(last, 5.0f) << "a dead engine is not a brake";
}

// The same manoeuvre under two presets: straight at 60 km/h, then full lock
// with the throttle held. Returns the largest slip angle seen.
float SlipInATurn(VehicleBehavior::Preset preset) {
  // Must come before the world is built, because a car takes its preset when it wakes.
  VehicleBehavior::SetPreset(preset);
  test::DrivingWorld w;
  EXPECT_EQ(w.car->appliedPreset(), preset);
  w.SpeedUpTo(60.0f);
  w.car->SetInput({1.0f, 0.0f, 1.0f, false});
  float largest = 0.0f;
  for (int i = 0; i < 100; ++i) {
    w.rt.Frames(1);
    // Keeps the peak, because the slip can shrink again before the 100 frames are over.
    largest = std::max(largest, w.SlipAngle());
  }
  return largest;
}

TEST_F(CarControllerTest, DriftPresetSlidesClearlyMoreThanSimulatorInTheSameTurn) {
  const float drift = SlipInATurn(VehicleBehavior::Preset::Drift);
  const float simulator = SlipInATurn(VehicleBehavior::Preset::Simulator);
  const float arcade = SlipInATurn(VehicleBehavior::Preset::SemiArcade);
  // Two margins are needed: the factor alone would pass on tiny angles, the fixed gap alone on
  // large ones. They meet at a simulator slip of 8 degrees, where both ask for 12.
  EXPECT_GT(drift, simulator * 1.5f) << "drift " << drift << " simulator " << simulator;
  EXPECT_GT(drift, simulator + 4.0f) << "drift " << drift << " simulator " << simulator;
  EXPECT_LE(arcade, simulator + 0.5f) << "semi-arcade " << arcade << " simulator " << simulator;
}

TEST_F(CarControllerTest, PresetIsTakenWhenTheCarWakesAndLaterChangesWaitForTheNextCar) {
  VehicleBehavior::SetPreset(VehicleBehavior::Preset::Simulator);
  test::DrivingWorld w;
  VehicleBehavior::SetPreset(VehicleBehavior::Preset::Drift);
  EXPECT_EQ(w.car->appliedPreset(), VehicleBehavior::Preset::Simulator);
  // Index 2 is a rear wheel; its sideways stiffness is the value by which the presets are told
  // apart here.
  const float rearBefore = w.car->wheels()[2].collider->sidewaysFriction().stiffness;
  // Added while Drift is set, so the new car gets the looser rear tyres and the first one keeps
  // its value.
  CarController& next = w.AddCar(w.rt.scene(), {10.0f, 0.8f, 0.0f});
  w.rt.Frames(1);
  EXPECT_EQ(next.appliedPreset(), VehicleBehavior::Preset::Drift);
  EXPECT_LT(next.wheels()[2].collider->sidewaysFriction().stiffness, rearBefore);
  EXPECT_EQ(w.car->wheels()[2].collider->sidewaysFriction().stiffness, rearBefore);
}

TEST_F(CarControllerTest, ResetCarStandsTheCarUprightTurnedTenDegreesOneMetreHigherAndRepairsIt) {
  test::DrivingWorld w;
  DeformableBody* body = w.car->deformableBody();
  ASSERT_NE(body, nullptr);
  // Hits the body 2.1 ahead of its origin and pushes backward, so there is damage for the reset to
  // repair.
  body->Dent(w.car->node().TransformPoint({0.0f, 0.0f, 2.1f}), -w.car->node().forward(), 20.0f);
  ASSERT_TRUE(body->deformed());
  w.car->node().SetPositionAndRotation({3.0f, 2.0f, 5.0f}, Quaternion::Euler(25.0f, 40.0f, 150.0f));
  // Read back after the pose is set, because a rotation may be reported with other Euler angles
  // than it was built from.
  const float heading = w.car->node().eulerAngles().y;

  w.car->reset_car();
  const Vector3 e = w.car->node().eulerAngles();
  // DeltaAngle compares across the wrap, so 359.9999 counts as close to 0.
  EXPECT_NEAR(Mathf::DeltaAngle(e.x, 0.0f), 0.0f, 1e-3f);
  EXPECT_NEAR(Mathf::DeltaAngle(e.z, 0.0f), 0.0f, 1e-3f);
  EXPECT_NEAR(Mathf::DeltaAngle(e.y, heading + 10.0f), 0.0f, 1e-3f);
  // Only the height changes, from 2 to 3.
  EXPECT_EQ(w.car->node().position(), Vector3(3.0f, 3.0f, 5.0f));
  EXPECT_TRUE(w.car->repairRequested());
  EXPECT_TRUE(body->deformed()) << "the repair waits for the damage step";
  // The repair request is served and cleared within one frame, after which the vertices match the
  // originals exactly.
  w.rt.Frames(1);
  EXPECT_FALSE(w.car->repairRequested());
  EXPECT_EQ(body->vertices(), body->originalVertices());
}

TEST_F(CarControllerTest, ResetHookReplacesTheDefaultResetAndCanExtendIt) {
  test::DrivingWorld w;
  int calls = 0;
  CarControllerHooks::onReset = [&](CarController& c) {
    ++calls;
    // Calls ResetUpright and not reset_car, which runs this hook and would call it again without
    // end.
    c.ResetUpright();
    c.KillEngine();
  };
  const Vector3 before = w.car->node().position();
  w.car->reset_car();
  EXPECT_EQ(calls, 1);
  EXPECT_NEAR(w.car->node().position().y, before.y + 1.0f, 1e-4f);
  EXPECT_FALSE(w.car->engineRunning());
}

TEST_F(CarControllerTest, HardImpactDentsTheBodyNearTheHitAndARepairRestoresIt) {
  test::DrivingWorld w;
  SceneObject& wall = w.rt.scene().CreateObject("Wall");
  wall.SetLayer(std::string_view("Obstacle"));
  wall.node().SetPosition({0.0f, 1.0f, 60.0f});
  wall.AddComponent<BoxCollider>().SetSize({20.0f, 2.0f, 1.0f});
  w.SpeedUpTo(50.0f);
  // The throttle is released, so the car meets the wall with the speed it has and isn't pushed on
  // by the engine.
  w.car->SetInput({});
  // Stops at the first dent; the 300 frame limit ends the test if the car never gets that far.
  for (int i = 0; i < 300 && !w.car->deformableBody()->deformed(); ++i) w.rt.Frames(1);
  DeformableBody* body = w.car->deformableBody();
  ASSERT_TRUE(body->deformed()) << "no dent from a 50 km/h crash";
  EXPECT_GT(body->maxDisplacement(), 0.05f);
  for (size_t i = 0; i < body->vertices().size(); ++i) {
    // Negative z is the rear half, which a frontal hit must leave bit for bit unchanged.
    if (body->originalVertices()[i].z < 0.0f) {
      ASSERT_EQ(body->vertices()[i], body->originalVertices()[i]) << "the rear moved in a front crash";
    }
  }
  w.car->RequestRepair();
  w.rt.Frames(1);
  EXPECT_EQ(body->vertices(), body->originalVertices());
}

TEST_F(CarControllerTest, HooksRunAtStartOnTriggersAndAfterEachStepWithTheSpeedReadOut) {
  std::vector<std::string> events;
  std::string shown;
  // All hooks are set before the world exists, because onStart runs while it is being set up. It
  // also installs the speed display, so the text is there for the first onAfterUpdate.
  CarControllerHooks::onStart = [&](CarController& c) {
    events.push_back("start");
    c.speedtext = [&](const std::string& text) { shown = text; };
  };
  CarControllerHooks::onTriggerEnter = [&](CarController&, Collider& other) {
    events.push_back("trigger " + other.owner().tag());
    // Switching the pickup off inside its own trigger call makes it a one-time event, which the
    // count below relies on.
    other.owner().SetActive(false);
  };
  CarControllerHooks::onAfterUpdate = [&](CarController& c) {
    // Runs of "after" are stored once, which keeps the list short over hundreds of frames.
    if (events.empty() || events.back() != "after") events.push_back("after");
    // Holds only if the display is updated before this hook runs in the same step.
    EXPECT_EQ(shown, CarController::FormatSpeed(c.speed()));
  };
  test::DrivingWorld w;
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "start");
  SceneObject& pickup = w.rt.scene().CreateObject("Cash");
  pickup.SetTag("Pickup");
  pickup.SetLayer(std::string_view("Pickup"));
  pickup.node().SetPosition({0.0f, 0.5f, 15.0f});
  BoxCollider& trigger = pickup.AddComponent<BoxCollider>();
  trigger.SetSize({3.0f, 2.0f, 1.0f});
  trigger.SetTrigger(true);
  w.Hold({1.0f, 0.0f, 0.0f, false}, 4.0f);
  EXPECT_EQ(std::count(events.begin(), events.end(), "trigger Pickup"), 1);
  EXPECT_FALSE(pickup.activeSelf());
  EXPECT_EQ(events.back(), "after");
  EXPECT_EQ(shown, CarController::FormatSpeed(w.car->speed()));
}

TEST(CarControllerFormatTest, SpeedReadsAsTheNearestWholeNumberWithAtLeastTwoDigits) {
  // Halves round up, so 7.5 gives 08. Two digits are a minimum and not a limit, so 99.6 becomes
  // 100.
  const std::pair<float, const char*> cases[] = {
      {0.0f, "00"}, {0.4f, "00"}, {7.0f, "07"}, {7.5f, "08"}, {12.49f, "12"}, {99.6f, "100"}, {187.2f, "187"},
  };
  for (const auto& [kmh, text] : cases) EXPECT_EQ(CarController::FormatSpeed(kmh), text) << kmh;
}

}  // namespace
}  // namespace pc
