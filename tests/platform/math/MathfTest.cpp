/*
 * Tables of operands and expected results pin down the scalar and angle helpers of Mathf. Each
 * test loops over its rows and streams the operands into the failure message, so a broken row can
 * be found without a debugger. The tests share just the tolerance and the row types, and run in
 * any order. Most of the rows sit on edges: half turns, wraps past 360, clamped factors, negative
 * steps and empty ranges.
 */
#include <gtest/gtest.h>

#include "platform/math/Mathf.h"

namespace pc {
namespace {

// Absolute, not relative. At the largest angle compared, 725, neighbouring floats are about 6e-5
// apart, so this leaves room for barely one float step there.
constexpr float kTol = 1e-4f;

// Operands in call order. For Repeat and PingPong, b is the length.
struct Case2 {
  float a;
  float b;
  float expected;
};

struct Case3 {
  float a;
  float b;
  // A blend factor in the lerp tests, a step limit in the MoveTowards tests.
  float c;
  float expected;
};

// The range is above -180 up to and including 180, so a half turn reads +180 from either side: 0
// to -180 gives 180, not -180. From 10 to 350 the raw gap of 340 loses a full turn and becomes
// -20.
TEST(MathfDeltaAngle, GivesTheShortestSignedTurnInHalfOpenHalfTurn) {
  const Case2 cases[] = {
      {10, 350, -20}, {350, 10, 20},  {0, 0, 0},        {0, 90, 90},        {90, 0, -90},
      {0, 179, 179},  {0, 181, -179}, {0, 180, 180},    {180, 0, 180},      {0, -180, 180},
      {0, 540, 180},  {0, 360, 0},    {720, 10, 10},    {-10, 10, 20},      {0, -190, 170},
      {90, -270, 0},  {1080, 0, 0},   {-350, 350, -20}, {45.5f, 44.5f, -1},
  };
  for (const Case2& c : cases) {
    EXPECT_NEAR(Mathf::DeltaAngle(c.a, c.b), c.expected, kTol) << c.a << " -> " << c.b;
  }
}

// Expected values are a plus the clamped factor times the shortest signed turn. From 720 to 10
// that turn is 10, so half way is 725, not 5.
TEST(MathfLerpAngle, BlendsTheShortWayRoundWithoutWrappingTheResult) {
  const Case3 cases[] = {
      {350, 10, 0.5f, 360},  // continues on from 350 rather than jumping to 0
      {10, 350, 0.5f, 0},     {350, 10, 0.25f, 355},   {0, 270, 0.5f, -45}, {0, 90, 0.5f, 45},
      {170, -170, 0.5f, 180}, {-170, 170, 0.5f, -180}, {0, 180, 0.5f, 90},  {0, 90, 0, 0},
      {0, 90, 1, 90},         {0, 90, -1, 0},  // clamped
      {0, 90, 2, 90},                          // clamped
      {720, 10, 0.5f, 725},   {-90, 90, 0.5f, 0},
  };
  for (const Case3& c : cases) {
    EXPECT_NEAR(Mathf::LerpAngle(c.a, c.b, c.c), c.expected, kTol) << c.a << " -> " << c.b << " at " << c.c;
  }
}

TEST(MathfMoveTowards, StepsByAtMostTheLimitWithoutOvershooting) {
  const Case3 cases[] =
      {
          {0, 10, 3, 3},   {10, 0, 3, 7},   {0, -10, 3, -3},   {-5, -10, 2, -7},
          {0, 10, 20, 10}, {0, 10, 10, 10}, {0, -10, 25, -10}, {5, 5, 1, 5},
          {5, 5, 0, 5},    {0, 10, 0, 0},   {0, 10, -3, -3},  // a negative step moves away
          {4, -2, -1, 5},
      };
  for (const Case3& c : cases) {
    EXPECT_NEAR(Mathf::MoveTowards(c.a, c.b, c.c), c.expected, kTol) << c.a << " -> " << c.b << " by " << c.c;
  }
}

// A step that covers the whole gap gives the target as it was passed in: 10 to 350 by 30 reads
// 350, not -10.
TEST(MathfMoveTowardsAngle, StepsTheShortWayRound) {
  const Case3 cases[] = {
      {350, 10, 5, 355}, {10, 350, 5, 5},  {10, 350, 30, 350},
      {0, 90, 30, 30},   {0, 180, 90, 90}, {-170, 170, 5, -175},
  };
  for (const Case3& c : cases) {
    EXPECT_NEAR(Mathf::MoveTowardsAngle(c.a, c.b, c.c), c.expected, kTol)
        << c.a << " -> " << c.b << " by " << c.c;
  }
}

// 1000000.5 is exact in a float, so that row is a true tie and goes down to the even neighbour. In
// the -0.5 row a result of -0 also passes, since it compares equal to 0.
TEST(MathfRoundToInt, SendsHalvesToTheEvenNeighbour) {
  struct Case {
    float v;
    int expected;
  };
  const Case cases[] = {
      {0.5f, 0},  {1.5f, 2},  {2.5f, 2},    {3.5f, 4}, {-0.5f, 0}, {-1.5f, -2}, {-2.5f, -2},           {0, 0},
      {0.49f, 0}, {0.51f, 1}, {-0.51f, -1}, {2.4f, 2}, {2.6f, 3},  {-2.6f, -3}, {1000000.5f, 1000000}, {7, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mathf::RoundToInt(c.v), c.expected) << c.v;
    EXPECT_EQ(Mathf::Round(c.v), float(c.expected)) << c.v;
  }
  // Floor goes down, not towards zero: a plain cast would turn -0.5 into 0.
  EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
  EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
  EXPECT_EQ(Mathf::FloorToInt(2.0f), 2);
  EXPECT_EQ(Mathf::CeilToInt(2.1f), 3);
}

TEST(MathfRepeat, WrapsIntoOneLength) {
  const Case2 cases[] = {
      {370, 360, 10},  {-10, 360, 350},  {720, 360, 0},    {0, 360, 0},
      {360, 360, 0},   {-360, 360, 0},   {-370, 360, 350}, {359.5f, 360, 359.5f},
      {5.5f, 2, 1.5f}, {-0.5f, 2, 1.5f}, {3, 2.5f, 0.5f},
  };
  for (const Case2& c : cases) {
    float r = Mathf::Repeat(c.a, c.b);
    EXPECT_NEAR(r, c.expected, kTol) << c.a << " in " << c.b;
    // The tolerance above would accept a result equal to the length or just under zero; these
    // exact bounds do not.
    EXPECT_GE(r, 0.0f) << c.a << " in " << c.b;
    EXPECT_LT(r, c.b) << c.a << " in " << c.b;
  }
}

// The pattern repeats after twice the length: 7.5 in 3 is 1.5 into the second round, and 4 has
// come back from 3 to 2.
TEST(MathfPingPong, BouncesBetweenZeroAndLength) {
  const Case2 cases[] = {{0, 3, 0}, {1, 3, 1}, {3, 3, 3}, {4, 3, 2}, {6, 3, 0}, {7.5f, 3, 1.5f}, {-1, 3, 1}};
  for (const Case2& c : cases) {
    EXPECT_NEAR(Mathf::PingPong(c.a, c.b), c.expected, kTol) << c.a << " in " << c.b;
  }
}

TEST(MathfBlend, LerpClampsAndInverseLerpUndoesIt) {
  const Case3 lerps[] = {
      {0, 10, 0.25f, 2.5f}, {10, 0, 0.25f, 7.5f}, {0, 10, -1, 0}, {0, 10, 2, 10}, {-4, 4, 0.5f, 0}};
  for (const Case3& c : lerps) {
    EXPECT_NEAR(Mathf::Lerp(c.a, c.b, c.c), c.expected, kTol) << c.a << " -> " << c.b << " at " << c.c;
    // Clamping loses the factor, so only rows inside 0 to 1 can be inverted.
    if (c.c >= 0 && c.c <= 1) {
      EXPECT_NEAR(Mathf::InverseLerp(c.a, c.b, c.expected), c.c, kTol);
    }
  }
  EXPECT_NEAR(Mathf::LerpUnclamped(0, 10, 2), 20, kTol);
  EXPECT_NEAR(Mathf::LerpUnclamped(0, 10, -0.5f), -5, kTol);
  EXPECT_EQ(Mathf::InverseLerp(0, 10, 20), 1.0f);
  EXPECT_EQ(Mathf::InverseLerp(0, 10, -5), 0.0f);
  EXPECT_EQ(Mathf::InverseLerp(3, 3, 3), 0.0f);  // empty range: no NaN
  EXPECT_NEAR(Mathf::SmoothStep(0, 10, 0.5f), 5, kTol);
  // The cubic 3t^2 - 2t^3 at 0.25 is 0.1875 - 0.03125 = 0.15625, times 10.
  EXPECT_NEAR(Mathf::SmoothStep(0, 10, 0.25f), 1.5625f, kTol);
  EXPECT_EQ(Mathf::SmoothStep(0, 10, 2), 10.0f);
}

TEST(MathfBasics, ClampSignAndApproximately) {
  EXPECT_EQ(Mathf::Clamp(5.0f, 0.0f, 3.0f), 3.0f);
  EXPECT_EQ(Mathf::Clamp(-1.0f, 0.0f, 3.0f), 0.0f);
  EXPECT_EQ(Mathf::Clamp(7, 0, 3), 3);
  EXPECT_EQ(Mathf::Clamp01(1.5f), 1.0f);
  EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
  EXPECT_EQ(Mathf::Sign(-0.1f), -1.0f);
  // The sum rounds to the next float above 1, so the operands really differ.
  EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
  EXPECT_TRUE(Mathf::Approximately(0.0f, 0.0f));
  EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
  EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-6f));
  EXPECT_NEAR(90 * Mathf::Deg2Rad, 1.5707963f, 1e-6f);
  EXPECT_NEAR(Mathf::PI * Mathf::Rad2Deg, 180.0f, 1e-4f);
}

}  // namespace
}  // namespace pc
