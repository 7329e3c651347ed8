/*
 * Checks that an animator runs OnAnimatorIK every frame with the limb in its pose, and then bends
 * the limb toward the goals set there. The fixture registers a shoulder, elbow and wrist as the
 * right-hand limb and puts ReachForGoal on the same object. Tests change the fields of
 * ReachForGoal, step frames and read where the wrist ended up.
 */
#include <gtest/gtest.h>

#include <vector>

#include "HeadlessRuntime.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"

namespace pc::test {
namespace {

// Sets the right hand's goal in the IK callback and writes down when it was called.
class ReachForGoal : public Component {
 public:
  Vector3 target;
  Quaternion turn = Quaternion::identity();
  float weight = 1.0f;
  std::vector<Vector3> wristSeen;  // where the wrist was when the callback ran

  // Records the wrist before setting any goal, so wristSeen holds the pose the callback was given.
  // The Animator must be on the same object as this component.
  void OnAnimatorIK(int) override {
    Animator* animator = GetComponent<Animator>();
    wristSeen.push_back(wrist->position());
    animator->SetIKPositionWeight(AvatarIKGoal::RightHand, weight);
    animator->SetIKRotationWeight(AvatarIKGoal::RightHand, weight);
    animator->SetIKPosition(AvatarIKGoal::RightHand, target);
    animator->SetIKRotation(AvatarIKGoal::RightHand, turn);
  }
  // Must be set before the first frame, because the callback reads it without a check.
  SceneNode* wrist = nullptr;
};

// A figure with one arm: shoulder at (0, 1, 0), the arm reaching forward.
class AnimatorTest : public ::testing::Test {
 protected:
  AnimatorTest() {
    rt.Load("Figure", [this](Scene& s) {
      SceneObject& figure = s.CreateObject("Figure");
      SceneObject& shoulder = s.CreateObject("Shoulder", &figure.node());
      shoulder.node().SetLocalPosition({0.0f, 1.0f, 0.0f});
      SceneObject& elbow = s.CreateObject("Elbow", &shoulder.node());
      elbow.node().SetLocalPosition({0.0f, -0.1f, 0.3f});
      SceneObject& wrist = s.CreateObject("Wrist", &elbow.node());
      wrist.node().SetLocalPosition({0.0f, 0.1f, 0.3f});
      animator = &figure.AddComponent<Animator>();
      animator->SetLimb(AvatarIKGoal::RightHand, &shoulder.node(), &elbow.node(), &wrist.node(),
                        {0.0f, -1.0f, 0.0f});
      reach = &figure.AddComponent<ReachForGoal>();
      reach->wrist = &wrist.node();
      // Within reach: the target is about 0.49 from the shoulder, and the two segments of about
      // 0.316 each add up to 0.63.
      reach->target = {0.2f, 0.8f, 0.4f};
      reach->turn = Quaternion::Euler(0.0f, 0.0f, 90.0f);
      wristNode = &wrist.node();
    });
    // Read before any test steps a frame: (0, 1.0, 0.6), the sum of the three local offsets.
    restWrist = wristNode->position();
  }

  HeadlessRuntime rt;
  Animator* animator = nullptr;
  ReachForGoal* reach = nullptr;
  SceneNode* wristNode = nullptr;
  Vector3 restWrist;
};

TEST_F(AnimatorTest, GoalsSetInTheIKCallbackMoveTheHandBeforeTheFrameIsDrawn) {
  rt.Frames(1);
  EXPECT_NEAR(Vector3::Distance(wristNode->position(), reach->target), 0.0f, 1e-3f);
  EXPECT_NEAR(Quaternion::Angle(wristNode->rotation(), reach->turn), 0.0f, 0.1f);
  rt.Frames(3);
  // Each frame's callback sees the pose, not last frame's solve.
  for (const Vector3& seen : reach->wristSeen) EXPECT_NEAR(Vector3::Distance(seen, restWrist), 0.0f, 1e-4f);
  EXPECT_NEAR(Vector3::Distance(wristNode->position(), reach->target), 0.0f, 1e-3f);
}

TEST_F(AnimatorTest, WeightsBlendFromThePoseToTheGoal) {
  // Weights outside 0..1 are clamped, so 3 acts as 1 and -1 as 0, both in the solve and in the
  // value read back.
  const struct {
    float weight;
    float shareOfTheWay;
  } cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {3.0f, 1.0f}, {-1.0f, 0.0f}};
  for (const auto& c : cases) {
    reach->weight = c.weight;
    rt.Frames(1);
    // At weight 0.5 the wrist belongs halfway between (0, 1, 0.6) and (0.2, 0.8, 0.4), at (0.1,
    // 0.9, 0.5).
    const Vector3 expected = restWrist + (reach->target - restWrist) * c.shareOfTheWay;
    EXPECT_NEAR(Vector3::Distance(wristNode->position(), expected), 0.0f, 1e-3f) << c.weight;
    EXPECT_FLOAT_EQ(animator->GetIKPositionWeight(AvatarIKGoal::RightHand), c.shareOfTheWay);
  }
}

TEST_F(AnimatorTest, ADisabledAnimatorNeitherPosesNorSolves) {
  rt.Frames(1);
  animator->SetEnabled(false);
  // This is the solved position, not the rest pose: disabling leaves the joints where the last
  // solve put them.
  const Vector3 held = wristNode->position();
  rt.Frames(2);
  EXPECT_EQ(wristNode->position(), held);
  EXPECT_EQ(rt.runtime.GetSystem<AnimationSystem>()->animatorCount(), 0u);
  animator->SetEnabled(true);
  // The animator is counted again at once, before another frame runs.
  EXPECT_EQ(rt.runtime.GetSystem<AnimationSystem>()->animatorCount(), 1u);
}

TEST_F(AnimatorTest, GoalsWithoutALimbChangeNoJoint) {
  // Null joints take the limb away, so the goals from ReachForGoal have nothing to move.
  animator->SetLimb(AvatarIKGoal::RightHand, nullptr, nullptr, nullptr, Vector3::zero());
  EXPECT_FALSE(animator->HasLimb(AvatarIKGoal::RightHand));
  rt.Frames(2);
  EXPECT_EQ(wristNode->position(), restWrist);
}

}  // namespace
}  // namespace pc::test
