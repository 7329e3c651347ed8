/*
 * Checks the driver figure in a car: its grip turns with the steering, and its hands and foot
 * follow targets through the animator's IK goals. The fixture builds a bare car by hand and steps
 * it at 60 frames a second, so the turn of a single frame can be worked out and compared. The last
 * test uses the real player cars and measures whether the limbs end up on their targets. Steering
 * is set on the CarController first, and its effect shows only after frames have run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "HeadlessRuntime.h"
#include "content/PlayerCars.h"
#include "dressing/CarDriverHandler.h"
#include "platform/anim/Animator.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/CarRig.h"
#include "platform/vehicle/VehicleBehavior.h"

namespace pc::test {
namespace {

constexpr float kSixtyFps = 1.0f / 60.0f;

// A car with a driver figure on it: the figure's Animator and CarDriverHandler,
// a grip with its rest rotation turned a little, and four IK targets.
class CarDriverHandlerTest : public ::testing::Test {
 protected:
  CarDriverHandlerTest() {
    rt.Load("Car", [this](Scene& s) {
      SceneObject& root = s.CreateObject("Car");
      car = &CarRig::Build(root);
      // Kinematic, so the car does not fall: this scene has no floor.
      root.GetComponent<Rigidbody>()->SetKinematic(true);
      SceneObject& figure = s.CreateObject("Driver", &root.node());
      SceneObject& grip = s.CreateObject("Grip", &root.node());
      // The rest rotation has to be in place before the handler wakes, because that is when it is
      // recorded as startHandsRot.
      grip.node().SetLocalRotation(kRest);
      animator = &figure.AddComponent<Animator>();
      handler = &figure.AddComponent<CarDriverHandler>();
      handler->hands = grip;
      // LeftFoot gets no target, which the IK test uses to see what happens to a goal without one.
      // The targets are children of the grip and so move when it turns.
      for (Ref<SceneObject>* point :
           {&handler->IKPoints.RightHand, &handler->IKPoints.LeftHand, &handler->IKPoints.RightFoot})
        *point = s.CreateObject("Target", &grip.node());
      // Moved off the grip's origin so that turning the grip changes the target's position as well
      // as its rotation.
      handler->IKPoints.RightHand->node().SetLocalPosition({0.2f, 0.0f, 0.0f});
      gripNode = &grip.node();
    });
  }
  ~CarDriverHandlerTest() override { VehicleBehavior::Reset(); }

  // The difference of two quaternion z components, not an angle in degrees. HandleTurnLimit is
  // compared with it in the same unit.
  float ZFromRest() const { return std::fabs(gripNode->localRotation().z - kRest.z); }

  static inline const Quaternion kRest = Quaternion::Euler(20.0f, 0.0f, 0.0f);
  HeadlessRuntime rt;
  CarController* car = nullptr;
  Animator* animator = nullptr;
  CarDriverHandler* handler = nullptr;
  SceneNode* gripNode = nullptr;
};

TEST_F(CarDriverHandlerTest, WakingTakesTheAnimatorTheRestRotationAndTheCarAtTheRoot) {
  EXPECT_EQ(handler->animator.get(), animator);
  EXPECT_EQ(handler->carController.get(), car);
  EXPECT_LT(Quaternion::Angle(handler->startHandsRot, kRest), 0.01f);
}

TEST_F(CarDriverHandlerTest, SteeringOfPointTwoLetsTheGripRelaxAndPointTwoOneTurnsIt) {
  gripNode->SetLocalRotation(kRest * Quaternion::Euler(0.0f, 0.0f, 10.0f));
  // Steering of exactly 0.2 still counts as released. One frame goes 5/60 = 1/12 of the way back
  // to rest, so 11/12 of the 10 degrees, about 9.17, must be left.
  car->SetSteering(0.2f);
  rt.Frames(1, kSixtyFps);
  EXPECT_NEAR(Quaternion::Angle(gripNode->localRotation(), kRest), 10.0f * 11.0f / 12.0f, 0.05f)
      << "relaxed by min(1, dt x 5) of the way";

  gripNode->SetLocalRotation(kRest);
  car->SetSteering(0.21f);
  rt.Frames(1, kSixtyFps);
  // The turn of one frame in degrees: 0.21 x 5 x -2 / 6 = -0.35. Steering to the right gives a
  // negative turn about z.
  const float expected = 0.21f * 5.0f * -2.0f / 6.0f;
  EXPECT_NEAR(handler->rotateAmount, expected, 1e-4f);
  EXPECT_NEAR(Quaternion::Angle(gripNode->localRotation(), kRest * Quaternion::Euler(0.0f, 0.0f, expected)),
              0.0f, 0.05f);
  car->SetSteering(-0.21f);
  rt.Frames(1, kSixtyFps);
  EXPECT_NEAR(handler->rotateAmount, -expected, 1e-4f) << "a left turn turns it back the other way";
}

TEST_F(CarDriverHandlerTest, FullLockTurnsTheGripUpToTheLimitAndReleasingBringsItBackWithinASecond) {
  car->SetSteering(1.0f);
  rt.Frames(1, kSixtyFps);
  EXPECT_NEAR(handler->rotateAmount, -5.0f / 3.0f, 1e-4f) << "about 1.67 degrees a frame at 60 fps";
  rt.Frames(120, kSixtyFps);
  // Without a limit, 121 frames of 1.67 degrees would add up to about 200 degrees.
  EXPECT_GE(ZFromRest(), handler->HandleTurnLimit);
  const float angle = Quaternion::Angle(gripNode->localRotation(), kRest);
  // With the grip tilted 20 degrees about x, a turn of 23.5 degrees gives a z component of cos 10
  // x sin 11.75, about 0.2. The margin of 2 degrees is there because the grip moves in steps of
  // 1.67 and does not stop at an exact angle.
  EXPECT_NEAR(angle, 23.5f, 2.0f);
  rt.Frames(60, kSixtyFps);
  EXPECT_FLOAT_EQ(Quaternion::Angle(gripNode->localRotation(), kRest), angle) << "stopped at the limit";

  car->SetSteering(0.0f);
  rt.Frames(60, kSixtyFps);
  // Each frame leaves 11/12 of the angle, and 60 frames leave about half a percent, so some 23.5
  // degrees shrink to about 0.13.
  EXPECT_LT(Quaternion::Angle(gripNode->localRotation(), kRest), 0.5f);
  // Turned about another axis, to show that the reset restores the whole rotation and not just the
  // steering turn.
  gripNode->SetLocalRotation(Quaternion::Euler(0.0f, 40.0f, 0.0f));
  handler->FncResetHandsRot();
  EXPECT_LT(Quaternion::Angle(gripNode->localRotation(), kRest), 0.01f);
}

TEST_F(CarDriverHandlerTest,
       WithIkOnEveryGoalWeighsOneAndSetTargetsAreCopiedWithIkOffAllEightWeightsAreZero) {
  handler->IkActive = true;
  car->SetSteering(1.0f);
  rt.Frames(5, kSixtyFps);
  const AvatarIKGoal all[] = {AvatarIKGoal::RightHand, AvatarIKGoal::LeftHand, AvatarIKGoal::RightFoot,
                              AvatarIKGoal::LeftFoot};
  for (AvatarIKGoal goal : all) {
    EXPECT_FLOAT_EQ(animator->GetIKPositionWeight(goal), 1.0f) << AvatarIKGoalName(goal);
    EXPECT_FLOAT_EQ(animator->GetIKRotationWeight(goal), 1.0f) << AvatarIKGoalName(goal);
  }
  const SceneNode& right = handler->IKPoints.RightHand->node();
  // Five frames are too few to reach the limit, so the grip and its targets are still turning. The
  // goal can equal the target only if it was copied after the turn of the same frame.
  EXPECT_EQ(animator->GetIKPosition(AvatarIKGoal::RightHand), right.position());
  EXPECT_EQ(animator->GetIKRotation(AvatarIKGoal::RightHand), right.rotation());
  EXPECT_EQ(animator->GetIKPosition(AvatarIKGoal::LeftFoot), Vector3::zero()) << "no target: left alone";

  handler->IkActive = false;
  // Looked at after each of three frames, so a weight that came back later would be noticed too.
  for (int frame = 0; frame < 3; ++frame) {
    rt.Frames(1, kSixtyFps);
    for (AvatarIKGoal goal : all) {
      EXPECT_EQ(animator->GetIKPositionWeight(goal), 0.0f) << AvatarIKGoalName(goal);
      EXPECT_EQ(animator->GetIKRotationWeight(goal), 0.0f) << AvatarIKGoalName(goal);
    }
  }
}

TEST_F(CarDriverHandlerTest, ADisabledAnimatorGetsNoGoalsAndACarlessFigureKeepsItsGripStill) {
  handler->IkActive = true;
  animator->SetEnabled(false);
  // The car is taken away after waking, so the handler has to cope with an empty reference in each
  // frame, and full steering must not reach the grip.
  handler->carController.reset();
  car->SetSteering(1.0f);
  rt.Frames(10, kSixtyFps);
  EXPECT_EQ(animator->GetIKPositionWeight(AvatarIKGoal::RightHand), 0.0f);
  EXPECT_LT(Quaternion::Angle(gripNode->localRotation(), kRest), 0.01f);
}

// The game's own cars: the driver's hands hold the wheel and turn with it.
TEST(CarDriverFigure, EveryPlayerCarsDriverHoldsTheWheelAndItsHandsFollowTheTurn) {
  HeadlessRuntime rt;
  std::vector<Template> cars = PlayerCars::Templates();
  rt.Load("Garage", [](Scene& s) {
    SceneObject& floor = s.CreateObject("Floor");
    floor.node().SetPosition({0.0f, -0.5f, 0.0f});
    // Centred at -0.5 and 1 high, the floor has its top at height 0; the cars start 1 above that.
    floor.AddComponent<BoxCollider>().SetSize({400.0f, 1.0f, 400.0f});
  });
  for (size_t i = 0; i < cars.size(); ++i) {
    SceneObject& car =
        Instantiate(cars[i], {static_cast<float>(i) * 10.0f, 1.0f, 0.0f}, Quaternion::identity());
    auto* handler = car.GetComponentInChildren<CarDriverHandler>();
    ASSERT_NE(handler, nullptr) << cars[i].name();
    EXPECT_TRUE(handler->IkActive);
    SceneNode* body = car.node().Find("Body");
    ASSERT_NE(body, nullptr);
    // The limbs are found by their path of node names, so renaming a part of the figure breaks
    // this lookup.
    SceneNode* leftHand = body->Find("Driver/Torso/LeftArmUpper/LeftArmLower/LeftArmEnd");
    SceneNode* rightHand = body->Find("Driver/Torso/RightArmUpper/RightArmLower/RightArmEnd");
    SceneNode* rightFoot = body->Find("Driver/RightLegUpper/RightLegLower/RightLegEnd");
    ASSERT_TRUE(leftHand && rightHand && rightFoot) << cars[i].name();
    car.GetComponent<CarController>()->SetSteering(1.0f);
    rt.Frames(30);
    // A copy, not a reference: the target moves on when the wheel is released, and the old place
    // is needed for comparison.
    const Vector3 gripBefore = handler->IKPoints.LeftHand->node().position();
    EXPECT_GT(Quaternion::Angle(handler->hands->node().localRotation(), handler->startHandsRot), 15.0f);
    EXPECT_LT(Vector3::Distance(leftHand->position(), handler->IKPoints.LeftHand->node().position()), 0.01f);
    EXPECT_LT(Vector3::Distance(rightHand->position(), handler->IKPoints.RightHand->node().position()),
              0.01f);
    EXPECT_LT(Vector3::Distance(rightFoot->position(), handler->IKPoints.RightFoot->node().position()),
              0.01f);
    car.GetComponent<CarController>()->SetSteering(0.0f);
    rt.Frames(60);
    // The target must have moved by more than 0.02 while the hand is still within 0.01 of it. A
    // hand that stayed where it was could not meet both.
    EXPECT_GT(Vector3::Distance(handler->IKPoints.LeftHand->node().position(), gripBefore), 0.02f);
    EXPECT_LT(Vector3::Distance(leftHand->position(), handler->IKPoints.LeftHand->node().position()), 0.01f);
    Destroy(car);
    // Runs a frame after Destroy so that the car is gone before the next one is created.
    rt.Frames(1);
  }
}

}  // namespace
}  // namespace pc::test
