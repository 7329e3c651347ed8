/*
 * Exercises the vector helpers that placement code leans on: lengths, angles, projections, limited
 * steps and component-wise operations. Rows of inputs and expected vectors run through one
 * function each, and zero or tiny vectors appear wherever a division by length could go wrong. The
 * signed angle test also feeds its result back through Quaternion::AngleAxis, which ties the sign
 * of an angle to the direction a rotation really turns.
 */
#include <gtest/gtest.h>

#include "platform/math/MathExpect.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace pc {
namespace {

using test::kTol;
using test::VecNear;

struct UnaryCase {
  Vector3 in;
  Vector3 expected;
};

// What b means depends on the table: a plane normal or a direction to project along.
struct BinaryCase {
  Vector3 a;
  Vector3 b;
  Vector3 expected;
};

struct AngleCase {
  Vector3 a;
  Vector3 b;
  // Read only by the signed test; the unsigned rows leave it empty.
  Vector3 axis;
  float degrees;
};

// The rows place the cutoff between 1e-6, which gives zero, and 1e-4, which still normalizes to
// full length.
TEST(Vector3Normalized, GivesUnitLengthOrZeroForTinyVectors) {
  const UnaryCase cases[] = {
      {{3, 4, 0}, {0.6f, 0.8f, 0}},
      {{0, 0, -7}, {0, 0, -1}},
      {{1, 1, 1}, {0.57735027f, 0.57735027f, 0.57735027f}},
      {{1e-4f, 0, 0}, {1, 0, 0}},
      {{0, 0, 0}, {0, 0, 0}},
      {{0, 0, 1e-6f}, {0, 0, 0}},
      {{1e-7f, -1e-7f, 1e-7f}, {0, 0, 0}},
  };
  for (const UnaryCase& c : cases) {
    EXPECT_TRUE(VecNear(c.in.normalized(), c.expected, 1e-6f)) << c.in;
    // Normalize changes its object in place, so it works on a copy; both forms must agree,
    // including on the zero fallback.
    Vector3 v = c.in;
    v.Normalize();
    EXPECT_TRUE(VecNear(v, c.expected, 1e-6f)) << c.in;
  }
  EXPECT_NEAR(Vector3(3, 4, 12).magnitude(), 13.0f, kTol);
  // 9 + 16 + 144 = 169 is exact in floats, so no tolerance is needed.
  EXPECT_EQ(Vector3(3, 4, 12).sqrMagnitude(), 169.0f);
}

// Lengths must cancel out, even at 1e-3. For {3, 3, 3} against its opposite, rounding can push the
// cosine slightly past -1, where acos gives NaN, and a NaN would fail the comparison.
TEST(Vector3Angle, IsUnsignedDegreesAndZeroForZeroVectors) {
  const AngleCase cases[] = {
      {Vector3::forward(), Vector3::right(), {}, 90},
      {Vector3::forward(), Vector3::back(), {}, 180},
      {Vector3::forward(), Vector3::forward(), {}, 0},
      {Vector3::right(), Vector3::forward(), {}, 90},
      {{1, 0, 0}, {1, 1, 0}, {}, 45},
      {{2, 0, 0}, {0, 0, 5}, {}, 90},
      {{1, 1, 1}, {1, 1, -1}, {}, 70.528779f},
      {{1e-3f, 0, 0}, {0, 1e-3f, 0}, {}, 90},
      {{3, 3, 3}, {-1, -1, -1}, {}, 180},
      {Vector3::zero(), Vector3::up(), {}, 0},
      {Vector3::up(), Vector3::zero(), {}, 0},
  };
  for (const AngleCase& c : cases) {
    EXPECT_NEAR(Vector3::Angle(c.a, c.b), c.degrees, 1e-2f) << c.a << " to " << c.b;
  }
}

// The angle is positive when the cross product of a and b points along the axis: forward x right
// is up, so that turn is +90 about up and -90 about down. The axis need not be unit length.
TEST(Vector3SignedAngle, IsPositiveForTheTurnAngleAxisMakes) {
  const AngleCase cases[] = {
      {Vector3::forward(), Vector3::right(), Vector3::up(), 90},  // turning right is positive yaw
      {Vector3::right(), Vector3::forward(), Vector3::up(), -90},
      {Vector3::forward(), Vector3::right(), Vector3::down(), -90},
      {Vector3::forward(), {1, 0, 1}, Vector3::up(), 45},
      {Vector3::forward(), {-1, 0, 1}, {0, 3, 0}, -45},
      {Vector3::up(), Vector3::forward(), Vector3::right(), 90},  // nose-down pitch is positive
      {Vector3::right(), Vector3::up(), Vector3::forward(), 90},  // roll
      {Vector3::forward(), Vector3::forward(), Vector3::up(), 0},
  };
  // In each row the axis is square to both vectors; otherwise turning about it could not carry one
  // onto the other.
  for (const AngleCase& c : cases) {
    float degrees = Vector3::SignedAngle(c.a, c.b, c.axis);
    EXPECT_NEAR(degrees, c.degrees, 1e-2f) << c.a << " to " << c.b << " about " << c.axis;
    // Turning by that angle about the axis lands on the target.
    EXPECT_TRUE(VecNear(Quaternion::AngleAxis(degrees, c.axis) * c.a.normalized(), c.b.normalized()))
        << c.a << " to " << c.b << " about " << c.axis;
  }
  // Opposite vectors have no cross product to take a sign from, so either +180 or -180 is
  // accepted.
  EXPECT_NEAR(std::fabs(Vector3::SignedAngle(Vector3::forward(), Vector3::back(), Vector3::up())), 180.0f,
              1e-2f);
}

// The part along the normal is n * (a.n / n.n). For (2, 0, 0) and (1, 1, 0) that is n * 2 / 2 =
// (1, 1, 0), leaving (1, -1, 0) in the plane. Dividing by n.n makes the normal's length and sign
// irrelevant.
TEST(Vector3Projection, SplitsAVectorAlongAndAcrossANormal) {
  const BinaryCase onPlane[] = {
      {{1, 2, 3}, Vector3::up(), {1, 0, 3}},
      {{1, 2, 3}, {0, 5, 0}, {1, 0, 3}},  // normal need not be unit
      {{1, 2, 3}, {0, -1, 0}, {1, 0, 3}},
      {{1, 1, 0}, {1, 1, 0}, {0, 0, 0}},
      {{2, 0, 0}, {1, 1, 0}, {1, -1, 0}},
      {{4, -2, 1}, Vector3::zero(), {4, -2, 1}},  // no normal: nothing removed
  };
  for (const BinaryCase& c : onPlane) {
    Vector3 p = Vector3::ProjectOnPlane(c.a, c.b);
    EXPECT_TRUE(VecNear(p, c.expected)) << c.a << " on plane " << c.b;
    EXPECT_NEAR(Vector3::Dot(p, c.b), 0.0f, kTol) << c.a << " on plane " << c.b;
  }
  // These are the removed parts: (0, 2, 0) here plus (1, 0, 3) above restores (1, 2, 3).
  const BinaryCase along[] = {
      {{1, 2, 3}, Vector3::up(), {0, 2, 0}},
      {{1, 2, 3}, {0, -4, 0}, {0, 2, 0}},
      {{2, 0, 0}, {1, 1, 0}, {1, 1, 0}},
      {{4, -2, 1}, Vector3::zero(), {0, 0, 0}},
  };
  for (const BinaryCase& c : along) {
    EXPECT_TRUE(VecNear(Vector3::Project(c.a, c.b), c.expected)) << c.a << " along " << c.b;
  }
  // Reflecting takes away twice the part along the normal, which is unit length in both checks.
  EXPECT_TRUE(VecNear(Vector3::Reflect({1, -1, 0}, Vector3::up()), {1, 1, 0}));
  EXPECT_TRUE(VecNear(Vector3::Reflect({0, 0, 2}, Vector3::back()), {0, 0, -2}));
}

// The step is measured along the line, not per axis: 2.5 of the length 5 gives half of (3, 4, 0).
// With equal end points there is no direction, so even a negative step stays put.
TEST(Vector3MoveTowards, StepsByAtMostTheLimit) {
  struct Case {
    Vector3 from;
    Vector3 to;
    float step;
    Vector3 expected;
  };
  const Case cases[] = {
      {{0, 0, 0}, {10, 0, 0}, 3, {3, 0, 0}},   {{0, 0, 0}, {3, 4, 0}, 2.5f, {1.5f, 2, 0}},
      {{0, 0, 0}, {3, 4, 0}, 5, {3, 4, 0}},    {{0, 0, 0}, {3, 4, 0}, 50, {3, 4, 0}},  // no overshoot
      {{1, 1, 1}, {1, 1, 1}, 2, {1, 1, 1}},    {{1, 1, 1}, {1, 1, 1}, -2, {1, 1, 1}},
      {{0, 0, 0}, {10, 0, 0}, -3, {-3, 0, 0}},  // a negative step moves away
      {{0, 0, 0}, {0, 0, -10}, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(VecNear(Vector3::MoveTowards(c.from, c.to, c.step), c.expected))
        << c.from << " -> " << c.to << " by " << c.step;
  }
}

TEST(Vector3Helpers, LerpClampMagnitudeAndComponentWise) {
  const Vector3 a(0, 0, 0), b(10, -4, 2);
  EXPECT_TRUE(VecNear(Vector3::Lerp(a, b, 0.5f), {5, -2, 1}));
  EXPECT_TRUE(VecNear(Vector3::Lerp(a, b, -1), a));
  EXPECT_TRUE(VecNear(Vector3::Lerp(a, b, 3), b));
  EXPECT_TRUE(VecNear(Vector3::LerpUnclamped(a, b, 2), {20, -8, 4}));
  // The length 5 is scaled down to 2.5, keeping the direction; shorter vectors pass through
  // unchanged.
  EXPECT_TRUE(VecNear(Vector3::ClampMagnitude({3, 4, 0}, 2.5f), {1.5f, 2, 0}));
  EXPECT_TRUE(VecNear(Vector3::ClampMagnitude({3, 4, 0}, 10), {3, 4, 0}));
  EXPECT_TRUE(VecNear(Vector3::ClampMagnitude({0, 0, 0}, 1), {0, 0, 0}));
  EXPECT_NEAR(Vector3::Distance({1, 2, 3}, {4, 6, 3}), 5.0f, kTol);
  EXPECT_EQ(Vector3::Dot({1, 2, 3}, {4, -5, 6}), 12.0f);
  EXPECT_EQ(Vector3::Scale({1, 2, 3}, {4, -5, 6}), Vector3(4, -10, 18));
  // Picked per component, so the result may equal neither input.
  EXPECT_EQ(Vector3::Min({1, 5, -3}, {2, 4, -6}), Vector3(1, 4, -6));
  EXPECT_EQ(Vector3::Max({1, 5, -3}, {2, 4, -6}), Vector3(2, 5, -3));
  Vector3 v(1, 2, 3);
  // The index gives write access to the component itself, and must leave the other two alone.
  v[1] = 7;
  EXPECT_EQ(v, Vector3(1, 7, 3));
  EXPECT_EQ(v[2], 3.0f);
  EXPECT_EQ(2.0f * v, Vector3(2, 14, 6));
}

}  // namespace
}  // namespace pc
