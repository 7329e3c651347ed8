/*
 * Checks points, derivatives and sampled lengths of quadratic and cubic curves, where the number
 * of control points passed selects the overload. The tests share only the constant curves below,
 * whose expected values can be worked out by hand from the Bernstein weights. Parameters outside 0
 * to 1 are tried as well, because clamping differs between the functions.
 */
#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "traffic/Bezier.h"

namespace pc {
namespace {

void ExpectNear(const Vector3& actual, const Vector3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

const Vector3 q0{0, 0, 0}, q1{1, 2, 0}, q2{2, 0, 0};
const Vector3 c0{0, 0, 0}, c1{1, 1, 0}, c2{2, 1, 0}, c3{3, 0, 0};

TEST(BezierTest, PointsAreClampedToTheCurveAndHitItsEndsExactly) {
  struct Case {
    float t;
    Vector3 quadratic, cubic;
  };
  // At t = 0.5 the quadratic weights 1/4, 1/2, 1/4 give (1, 1, 0), and the cubic weights 1/8, 3/8,
  // 3/8, 1/8 give (1.5, 0.75, 0).
  const Case cases[] = {
      {0.0f, q0, c0},  {1.0f, q2, c3}, {0.5f, {1, 1, 0}, {1.5f, 0.75f, 0}},
      {-1.0f, q0, c0}, {2.0f, q2, c3}, {1.2f, q2, c3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    ExpectNear(Bezier::GetPoint(q0, q1, q2, c.t), c.quadratic);
    ExpectNear(Bezier::GetPoint(c0, c1, c2, c3, c.t), c.cubic);
  }
  // Compared without a tolerance, since ExpectNear would hide a rounding error at the end point.
  EXPECT_EQ(Bezier::GetPoint(c0, c1, c2, c3, 1.0f), c3);
  EXPECT_EQ(Bezier::GetPoint(q0, q1, q2, 1.0f), q2);
}

TEST(BezierTest, QuadraticDerivativeRunsOnBeyondTheEndsWhileTheCubicOneIsClamped) {
  ExpectNear(Bezier::GetFirstDerivative(q0, q1, q2, 0.5f), {2, 0, 0});
  // Unclamped, 2(1 - t)(q1 - q0) + 2t(q2 - q1) at t = 2 is -2 * (1, 2) + 4 * (1, -2) = (2, -12).
  ExpectNear(Bezier::GetFirstDerivative(q0, q1, q2, 2.0f), {2, -12, 0});
  ExpectNear(Bezier::GetFirstDerivative(c0, c1, c2, c3, 0.5f), {3, 0, 0});
  // Here t = 2 counts as 1, which leaves 3(c3 - c2) = (3, -3, 0).
  ExpectNear(Bezier::GetFirstDerivative(c0, c1, c2, c3, 2.0f), {3, -3, 0});
  ExpectNear(Bezier::GetFirstDerivative(c0, c1, c2, c3, -1.0f), {3, 3, 0});
}

TEST(BezierTest, SampledLengthStopsOneSampleShortOfTheEnd) {
  // Evenly spaced control points on a line: the curve runs at constant speed,
  // so the sampled length is the length up to t = (Accuracy - 1) / Accuracy.
  const Vector3 x0{0, 0, 0}, x1{1, 0, 0}, x2{2, 0, 0}, x3{3, 0, 0};
  struct Case {
    int accuracy;
    float cubic, quadratic;
  };
  // The full lengths are 3 and 2, so an accuracy of 4 gives 0.75 * 3 = 2.25 and 0.75 * 2 = 1.5.
  const Case cases[] = {{10, 2.7f, 1.8f}, {4, 2.25f, 1.5f}, {2, 1.5f, 1.0f}, {100, 2.97f, 1.98f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accuracy);
    EXPECT_NEAR(Bezier::GetLength(x0, x1, x2, x3, c.accuracy), c.cubic, 1e-4f);
    EXPECT_NEAR(Bezier::GetLength(x0, x1, x2, c.accuracy), c.quadratic, 1e-4f);
  }
}

TEST(BezierTest, AccuracyOfOneOrLessIsAnErrorAndMeasuresNothing) {
  LogCapture log;
  for (int accuracy : {1, 0, -5}) {
    EXPECT_EQ(Bezier::GetLength(c0, c1, c2, c3, accuracy), 0.0f);
    EXPECT_EQ(Bezier::GetLength(q0, q1, q2, accuracy), 0.0f);
  }
  // Three accuracies times two overloads, with one message for each call.
  EXPECT_EQ(log.Count("GetLength accuracy must be higher than 1!"), 6);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "GetLength accuracy must be higher than 1!"));
}

}  // namespace
}  // namespace pc
