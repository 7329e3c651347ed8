/*
 * Tests the two-bone solver directly on scene nodes, without an animator. The fixture builds a
 * three-joint chain and measures its segments once. Tests then call Solve, which turns the chain
 * in place and returns whether it could, and compare the resulting world positions with the target
 * and the measured lengths.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "HeadlessRuntime.h"
#include "platform/anim/TwoBoneIK.h"

namespace pc::test {
namespace {

// An arm along +z from the origin: elbow at 0.3 m, wrist 0.25 m further on,
// bent a little downward at the elbow.
class TwoBoneIKTest : public ::testing::Test {
 protected:
  TwoBoneIKTest() {
    rt.Load("Arm", [this](Scene& s) {
      SceneObject& shoulder = s.CreateObject("Shoulder");
      SceneObject& elbow = s.CreateObject("Elbow", &shoulder.node());
      elbow.node().SetLocalPosition({0.0f, -0.05f, 0.3f});
      SceneObject& wrist = s.CreateObject("Wrist", &elbow.node());
      wrist.node().SetLocalPosition({0.0f, 0.05f, 0.25f});
      chain = {&shoulder.node(), &elbow.node(), &wrist.node()};
    });
    // About 0.304 and 0.255, so the arm reaches roughly 0.56 from the shoulder.
    upperLength = Vector3::Distance(chain.upper->position(), chain.lower->position());
    lowerLength = Vector3::Distance(chain.lower->position(), chain.end->position());
  }
  void ExpectLengthsKept() const {
    EXPECT_NEAR(Vector3::Distance(chain.upper->position(), chain.lower->position()), upperLength, 1e-4f);
    EXPECT_NEAR(Vector3::Distance(chain.lower->position(), chain.end->position()), lowerLength, 1e-4f);
  }

  HeadlessRuntime rt;
  IKChain chain;
  float upperLength = 0.0f, lowerLength = 0.0f;
};

TEST_F(TwoBoneIKTest, ReachableTargetsAreReachedWithTheSegmentsKeptAndTheElbowBentTowardTheHint) {
  const Vector3 targets[] = {
      {0.2f, 0.1f, 0.35f}, {-0.3f, -0.2f, 0.1f}, {0.0f, 0.5f, 0.0f}, {0.1f, 0.0f, -0.3f}};
  for (const Vector3& target : targets) {
    // Each target is solved from the pose the previous one left, so the result must not depend on
    // a fresh start.
    ASSERT_TRUE(TwoBoneIK::Solve(chain, target, Vector3::down()));
    EXPECT_NEAR(Vector3::Distance(chain.end->position(), target), 0.0f, 1e-3f) << target;
    ExpectLengthsKept();
    // The elbow lies on the hint's side of the line from the shoulder to the target.
    const Vector3 dir = target.normalized();
    const Vector3 elbow = chain.lower->position();
    // Takes away the part of the elbow's position that lies along the arm's line, leaving its
    // sideways offset. This works on plain positions because the shoulder is at the origin.
    const Vector3 off = elbow - dir * Vector3::Dot(elbow, dir);
    // A hint parallel to the line gives no side to bend to. The target (0, 0.5, 0) has a dot
    // product of -1 and is skipped here.
    if (std::fabs(Vector3::Dot(dir, Vector3::down())) < 0.99f) {
      EXPECT_LT(off.y, 0.0f) << target;
    }
  }
}

TEST_F(TwoBoneIKTest, ATargetOutOfReachGetsAStraightArmPointingAtIt) {
  // About 2.83 away, five times the arm's reach, yet Solve still returns true.
  const Vector3 target{0.0f, 2.0f, 2.0f};
  ASSERT_TRUE(TwoBoneIK::Solve(chain, target, Vector3::down()));
  ExpectLengthsKept();
  const Vector3 wrist = chain.end->position();
  EXPECT_NEAR(wrist.magnitude(), upperLength + lowerLength, 1e-3f);
  EXPECT_NEAR(Vector3::Angle(wrist, target), 0.0f, 0.1f);
}

TEST_F(TwoBoneIKTest, AChainWithAMissingJointIsLeftAlone) {
  IKChain broken = chain;
  // The copy shares its nodes with chain, so a solve that went ahead would show in chain's wrist.
  broken.lower = nullptr;
  const Vector3 before = chain.end->position();
  EXPECT_FALSE(TwoBoneIK::Solve(broken, {0.0f, 0.3f, 0.3f}, Vector3::down()));
  EXPECT_EQ(chain.end->position(), before);
}

}  // namespace
}  // namespace pc::test
