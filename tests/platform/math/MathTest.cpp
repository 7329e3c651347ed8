// The axis and angle conventions every placement in the city relies on:
// left-handed, y up, z forward, x right, degrees, Euler order z then x then y.
#include <gtest/gtest.h>

#include "platform/math/MathExpect.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace pc {
namespace {

using test::Mat3;
using test::RotatesLike;
using test::VecNear;

TEST(MathConventions, CrossProductFollowsTheLeftHandedAxes) {
  EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
  EXPECT_EQ(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right());
  EXPECT_EQ(Vector3::Cross(Vector3::forward(), Vector3::right()), Vector3::up());
  EXPECT_EQ(Vector3::Cross(Vector3::up(), Vector3::right()), Vector3::back());
}

struct EulerTurnCase {
  Vector3 euler;
  Vector3 in;
  Vector3 out;
};

TEST(MathConventions, EulerAnglesTurnTheAxesAsTheCarSeesThem) {
  const EulerTurnCase cases[] = {
      {{0, 90, 0}, Vector3::forward(), Vector3::right()},  // yaw right: nose to +x
      {{0, -90, 0}, Vector3::forward(), Vector3::left()},
      {{0, 90, 0}, Vector3::right(), Vector3::back()},
      {{0, 180, 0}, Vector3::forward(), Vector3::back()},
      {{90, 0, 0}, Vector3::forward(), Vector3::down()},  // pitch down: nose to -y
      {{-90, 0, 0}, Vector3::forward(), Vector3::up()},
      {{90, 0, 0}, Vector3::up(), Vector3::forward()},
      {{0, 0, 90}, Vector3::right(), Vector3::up()},  // roll: +x to +y
      {{0, 0, 90}, Vector3::up(), Vector3::left()},
      {{0, 0, 90}, Vector3::forward(), Vector3::forward()},
      {{0, 90, 0}, Vector3::up(), Vector3::up()},
      {{0, 45, 0}, Vector3::forward(), Vector3(0.70710678f, 0, 0.70710678f)},
      // Roll happens first, yaw last: the rolled right axis (up) stays up under yaw.
      {{0, 90, 90}, Vector3::right(), Vector3::up()},
      // Pitch before yaw: the pitched-down nose stays down whatever the yaw.
      {{90, 90, 0}, Vector3::forward(), Vector3::down()},
      // Roll before pitch: right rolls to up, then pitches to forward, then yaws to right.
      {{90, 90, 90}, Vector3::right(), Vector3::right()},
      {{90, 90, 90}, Vector3::forward(), Vector3::down()},
      {{90, 90, 90}, Vector3::up(), Vector3::forward()},
  };
  for (const EulerTurnCase& c : cases) {
    EXPECT_TRUE(VecNear(Quaternion::Euler(c.euler) * c.in, c.out)) << "Euler" << c.euler << " * " << c.in;
  }
}

TEST(MathConventions, EulerMatchesYawTimesPitchTimesRollMatrices) {
  const Vector3 angles[] = {{0, 0, 0},      {30, 0, 0},     {0, 30, 0},      {0, 0, 30},   {10, 20, 30},
                            {-45, 135, 60}, {80, -170, 15}, {120, 200, 300}, {90, 45, 30}, {-90, 10, 70},
                            {15, 720, -30}, {359, 1, 181},  {-30, -60, -90}, {45, 45, 45}};
  for (const Vector3& e : angles) {
    Quaternion q = Quaternion::Euler(e);
    EXPECT_TRUE(test::IsUnit(q)) << "Euler" << e;
    EXPECT_TRUE(RotatesLike(q, Mat3::Euler(e.x, e.y, e.z))) << "Euler" << e;
  }
}

TEST(MathConventions, ProductAppliesTheRightHandRotationFirst) {
  Quaternion yaw = Quaternion::Euler(0, 90, 0);
  Quaternion pitch = Quaternion::Euler(90, 0, 0);
  // Pitch first, then yaw: the nose points down.
  EXPECT_TRUE(VecNear((yaw * pitch) * Vector3::forward(), Vector3::down()));
  // Yaw first, then pitch about world x: the nose points right and stays there.
  EXPECT_TRUE(VecNear((pitch * yaw) * Vector3::forward(), Vector3::right()));
  EXPECT_TRUE(RotatesLike(yaw * pitch, Mat3::RotY(90) * Mat3::RotX(90)));
  EXPECT_TRUE(RotatesLike(pitch * yaw, Mat3::RotX(90) * Mat3::RotY(90)));
}

struct AngleAxisCase {
  float degrees;
  Vector3 axis;
  Mat3 expected;
};

TEST(MathConventions, AngleAxisTurnsAboutTheGivenAxis) {
  const AngleAxisCase cases[] = {
      {90, Vector3::up(), Mat3::RotY(90)},
      {90, Vector3::right(), Mat3::RotX(90)},
      {90, Vector3::forward(), Mat3::RotZ(90)},
      {-30, Vector3::up(), Mat3::RotY(-30)},
      {45, Vector3(0, 5, 0), Mat3::RotY(45)},
      {60, Vector3::down(), Mat3::RotY(-60)},
      {180, Vector3::right(), Mat3::RotX(180)},
      {0, Vector3::up(), Mat3()},
      {75, Vector3::zero(), Mat3()},  // no axis: no turn
  };
  for (const AngleAxisCase& c : cases) {
    EXPECT_TRUE(RotatesLike(Quaternion::AngleAxis(c.degrees, c.axis), c.expected))
        << c.degrees << " about " << c.axis;
  }
  // About a diagonal: a third of a turn cycles the axes x -> y -> z.
  Quaternion third = Quaternion::AngleAxis(120, Vector3(1, 1, 1));
  EXPECT_TRUE(VecNear(third * Vector3::right(), Vector3::up()));
  EXPECT_TRUE(VecNear(third * Vector3::up(), Vector3::forward()));
  EXPECT_TRUE(VecNear(third * Vector3::forward(), Vector3::right()));
}

TEST(MathConventions, ToAngleAxisReadsBackTheTurn) {
  const AngleAxisCase cases[] = {
      {90, Vector3::up(), {}},
      {30, Vector3(1, 2, 3).normalized(), {}},
      {170, Vector3::right(), {}},
      {-40, Vector3::forward(), {}},
  };
  for (const AngleAxisCase& c : cases) {
    float degrees = 0;
    Vector3 axis;
    Quaternion::AngleAxis(c.degrees, c.axis).ToAngleAxis(degrees, axis);
    // A negative turn reads back as a positive turn about the opposite axis.
    float expectedDegrees = c.degrees < 0 ? -c.degrees : c.degrees;
    Vector3 expectedAxis = c.degrees < 0 ? -c.axis : c.axis;
    EXPECT_NEAR(degrees, expectedDegrees, 1e-2f) << c.degrees << " about " << c.axis;
    EXPECT_TRUE(VecNear(axis, expectedAxis)) << c.degrees << " about " << c.axis;
  }
  float degrees = -1;
  Vector3 axis;
  Quaternion::identity().ToAngleAxis(degrees, axis);
  EXPECT_NEAR(degrees, 0.0f, 1e-3f);
  EXPECT_TRUE(axis.IsFinite());
}

TEST(MathConventions, InverseUndoesARotation) {
  Quaternion q = Quaternion::Euler(25, -140, 70);
  Vector3 v(1.5f, -2.0f, 0.25f);
  EXPECT_TRUE(VecNear(Quaternion::Inverse(q) * (q * v), v));
  EXPECT_TRUE(test::SameRotation(q * Quaternion::Inverse(q), Quaternion::identity()));
  // Rotation keeps lengths.
  EXPECT_NEAR((q * v).magnitude(), v.magnitude(), test::kTol);
}

}  // namespace
}  // namespace pc
