/*
 * Checks how rotations are built, read back, compared and blended, against angles and matrices
 * worked out by hand. Rows feed a Quaternion function, and the result is mostly judged as a
 * rotation, by SameRotation, RotatesLike or where it sends a vector, because q and -q have
 * different components but turn alike. Inputs that leave the answer partly open, such as a useless
 * up or opposite vectors, are checked only for what is still fixed. The small helpers below build
 * expected values and measure turns without going through the functions under test, apart from
 * Yaw, which relies on Euler.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/MathExpect.h"
#include "platform/math/Quaternion.h"

namespace pc {
namespace {

using test::AngleGap;
using test::IsUnit;
using test::Mat3;
using test::SameRotation;
using test::VecNear;

// Turns about one axis simply add, so blends between yaws can be checked by hand: half the short
// way from Yaw(10) to Yaw(350) is Yaw(0).
Quaternion Yaw(float degrees) {
  return Quaternion::Euler(0, degrees, 0);
}
// Flipping all four signs keeps the rotation, since q enters twice when it turns a vector. Tests
// use this to show that the sign of an input does not send a blend or an angle the long way round.
Quaternion Negated(const Quaternion& q) {
  return {-q.x, -q.y, -q.z, -q.w};
}

// Rotation whose columns (where right, up and forward end up) are given.
Mat3 Basis(const Vector3& x, const Vector3& y, const Vector3& z) {
  // The braces list rows, so each argument runs down a column, and multiplying by the unit x axis
  // picks out x.
  return {{{x.x, y.x, z.x}, {x.y, y.y, z.y}, {x.z, y.z, z.z}}};
}

// How far a rotation turns, in degrees; atan2 keeps small turns exact.
float TurnDegrees(const Quaternion& q) {
  // For a unit quaternion this is the sine of half the turn, and w is its cosine. A tilt of 0.057
  // degrees leaves w only about two float steps below 1, too coarse for acos, while this length is
  // still precise.
  float v = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  // The absolute value folds q and -q together, so the result lies between 0 and 180. The last
  // factor is 180 / pi.
  return 2.0f * std::atan2(v, std::fabs(q.w)) * 57.2957795f;
}

// Half open: 360 must have been wrapped to 0. A NaN in any component fails too, because its
// comparisons are false.
bool InDegreeRange(const Vector3& e) {
  return e.x >= 0 && e.x < 360 && e.y >= 0 && e.y < 360 && e.z >= 0 && e.z < 360;
}

// ---- eulerAngles -------------------------------------------------------------

struct EulerReadCase {
  // Angles the rotation is built from; they may be negative or beyond a full turn.
  Vector3 set;
  // Angles expected back, already within 0 to 360.
  Vector3 read;
};

// For pitches past a quarter turn the pitch reads 180 minus the one set: 120 gives 60, and 200
// gives -20, wrapped to 340. Yaw and roll then each move by 180.
TEST(QuaternionEulerAngles, ReadsBackTheAnglesWrappedIntoOneTurn) {
  const EulerReadCase cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{0, 90, 0}, {0, 90, 0}},
      {{0, -90, 0}, {0, 270, 0}},
      {{0, 180, 0}, {0, 180, 0}},
      {{-30, 0, 0}, {330, 0, 0}},
      {{0, 0, -45}, {0, 0, 315}},
      {{10, 20, 30}, {10, 20, 30}},
      {{-10, -20, -30}, {350, 340, 330}},
      {{45, 45, 45}, {45, 45, 45}},
      {{0, 400, 0}, {0, 40, 0}},
      {{60, 300, 200}, {60, 300, 200}},
      // Pitch beyond a quarter turn is the same rotation as a smaller pitch
      // seen from the other side: yaw and roll swing round by half a turn.
      {{120, 0, 0}, {60, 180, 180}},
      {{200, 0, 0}, {340, 180, 180}},
  };
  for (const EulerReadCase& c : cases) {
    Quaternion q = Quaternion::Euler(c.set);
    Vector3 e = q.eulerAngles();
    EXPECT_TRUE(InDegreeRange(e)) << "Euler" << c.set << " read " << e;
    EXPECT_LT(AngleGap(e.x, c.read.x), 1e-2f) << "Euler" << c.set << " read " << e;
    EXPECT_LT(AngleGap(e.y, c.read.y), 1e-2f) << "Euler" << c.set << " read " << e;
    EXPECT_LT(AngleGap(e.z, c.read.z), 1e-2f) << "Euler" << c.set << " read " << e;
    // q and -q are one rotation and read the same.
    EXPECT_TRUE(VecNear(Negated(q).eulerAngles(), e, 1e-2f)) << "Euler" << c.set;
  }
}

// Yaw and roll share one axis here, so only their combination survives and all of it is read as
// yaw. Facing down subtracts roll: 30 - 20 = 10, and -120 - 75 = -195, which wraps to 165. Facing
// up adds it: 30 + 20 = 50.
TEST(QuaternionEulerAngles, FacingStraightDownOrUpReadsRollAsZero) {
  // At pitch 90 a roll is the same as a yaw the other way (Rx(90) Rz(r) =
  // Ry(-r) Rx(90)); at pitch -90 it is the same as a yaw the same way.
  const EulerReadCase cases[] = {
      {{90, 0, 0}, {90, 0, 0}},        {{90, 30, 0}, {90, 30, 0}}, {{90, 30, 20}, {90, 10, 0}},
      {{90, -120, 75}, {90, 165, 0}},  {{-90, 0, 0}, {270, 0, 0}}, {{-90, 30, 20}, {270, 50, 0}},
      {{270, 200, 10}, {270, 210, 0}},
  };
  for (const EulerReadCase& c : cases) {
    Vector3 e = Quaternion::Euler(c.set).eulerAngles();
    EXPECT_TRUE(InDegreeRange(e)) << "Euler" << c.set << " read " << e;
    EXPECT_LT(AngleGap(e.x, c.read.x), 1e-2f) << "Euler" << c.set << " read " << e;
    EXPECT_LT(AngleGap(e.y, c.read.y), 1e-2f) << "Euler" << c.set << " read " << e;
    EXPECT_LT(AngleGap(e.z, c.read.z), 1e-2f) << "Euler" << c.set << " read " << e;
  }
  EXPECT_TRUE(VecNear(Quaternion::LookRotation(Vector3::down()).eulerAngles(), {90, 0, 0}, 1e-2f));
  // Yaw is left unchecked: looking along the default up gives no heading to prefer, so only pitch
  // and roll are fixed.
  Vector3 lookUp = Quaternion::LookRotation(Vector3::up()).eulerAngles();
  EXPECT_LT(AngleGap(lookUp.x, 270), 1e-2f) << lookUp;
  EXPECT_LT(AngleGap(lookUp.z, 0), 1e-2f) << lookUp;
}

// Close to straight up or down, tiny errors shift large amounts between yaw and roll. The test
// therefore compares the rebuilt rotation and pins only the pitch. A pitch of 90.2 passes the
// vertical and must read as 180 - 90.2 = 89.8.
TEST(QuaternionEulerAngles, RoundTripKeepsTheRotationAtAndNearStraightUpOrDown) {
  struct Case {
    Vector3 set;
    float pitch;  // what eulerAngles().x must read
  };
  const Case cases[] = {
      {{90, 30, 20}, 90},         {{-90, 30, 20}, 270},           {{89.9f, 30, 20}, 89.9f},
      {{-89.9f, 30, 20}, 270.1f}, {{89.5f, -60, 40}, 89.5f},      {{88, 10, 170}, 88},
      {{-89.99f, 5, 5}, 270.01f}, {{89.999f, 100, -50}, 89.999f}, {{90.2f, 0, 45}, 89.8f},
  };
  for (const Case& c : cases) {
    Quaternion q = Quaternion::Euler(c.set);
    Vector3 e = q.eulerAngles();
    EXPECT_TRUE(InDegreeRange(e)) << "Euler" << c.set << " read " << e;
    EXPECT_LT(AngleGap(e.x, c.pitch), 2e-2f) << "Euler" << c.set << " read " << e;
    EXPECT_TRUE(SameRotation(Quaternion::Euler(e), q)) << "Euler" << c.set << " read " << e;
  }
}

TEST(QuaternionEulerAngles, RoundTripKeepsArbitraryRotations) {
  // The grid has 13 x 13 x 7 = 1183 rotations and lands exactly on pitches of -90 and 90, where
  // the reading of yaw and roll changes.
  for (int pitch = -180; pitch <= 180; pitch += 30)
    for (int yaw = -180; yaw <= 360; yaw += 45)
      for (int roll = -180; roll <= 180; roll += 60) {
        Quaternion q = Quaternion::Euler(float(pitch), float(yaw), float(roll));
        Vector3 e = q.eulerAngles();
        // ASSERT ends the test at the first bad rotation, which avoids a flood of messages from
        // one fault.
        ASSERT_TRUE(InDegreeRange(e)) << pitch << "," << yaw << "," << roll << " read " << e;
        ASSERT_TRUE(SameRotation(Quaternion::Euler(e), q)) << pitch << "," << yaw << "," << roll;
      }
}

// ---- LookRotation --------------------------------------------------------------

struct LookCase {
  // Neither vector has to be unit length.
  Vector3 forward;
  Vector3 up;
  // Left empty in the tables where roll is not fixed, and not read there.
  Mat3 expected;
};

TEST(QuaternionLookRotation, FacesForwardWithUpAsNearAsPossibleToUp) {
  const float h = 0.70710678f;
  const float t = 0.57735027f;   // 1/sqrt(3)
  const float s2 = h;            // 1/sqrt(2)
  const float s6 = 0.40824829f;  // 1/sqrt(6)
  const Vector3 up = Vector3::up();
  // The {1, 1, 1} row shows how the basis arises. Right is up x forward = (1, 0, -1), scaled by
  // 1/sqrt(2). The squared up is forward x right = (-1, 2, -1), scaled by 1/sqrt(6). Reversing
  // either cross product would mirror the basis.
  const LookCase cases[] = {
      {Vector3::forward(), up, Mat3()},
      {Vector3::right(), up, Mat3::RotY(90)},
      {Vector3::back(), up, Mat3::RotY(180)},
      {Vector3::left(), up, Mat3::RotY(-90)},
      {{1, 0, 1}, up, Mat3::RotY(45)},
      {{-1, 0, -1}, up, Mat3::RotY(-135)},
      {{0, 1, 1}, up, Mat3::RotX(-45)},
      {{0, -2, 2}, up, Mat3::RotX(45)},
      {{1, 1, 1}, up, Basis({s2, 0, -s2}, {-s6, 2 * s6, -s6}, {t, t, t})},
      {{0, 0, 5}, up, Mat3()},
      {{3, 0, 0}, up, Mat3::RotY(90)},
      // Up only needs to lean the right way; it is squared against forward.
      {Vector3::forward(), {0, 1, 1}, Mat3()},
      {Vector3::forward(), {0, 4, 0}, Mat3()},
      // Non-default up: rolled cameras and top-down views.
      {Vector3::forward(), Vector3::right(), Mat3::RotZ(-90)},
      {Vector3::forward(), {1, 1, 0}, Mat3::RotZ(-45)},
      {Vector3::forward(), Vector3::down(), Mat3::RotZ(180)},
      {Vector3::right(), Vector3::back(), Basis(Vector3::down(), Vector3::back(), Vector3::right())},
      {Vector3::down(), Vector3::forward(), Mat3::RotX(90)},
      {Vector3::up(), Vector3::back(), Mat3::RotX(-90)},
  };
  for (const LookCase& c : cases) {
    Quaternion q = Quaternion::LookRotation(c.forward, c.up);
    EXPECT_TRUE(IsUnit(q)) << "look " << c.forward << " up " << c.up;
    EXPECT_TRUE(test::RotatesLike(q, c.expected)) << "look " << c.forward << " up " << c.up;
  }
}

TEST(QuaternionLookRotation, DefaultUpIsWorldUp) {
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation({1, 0, 1}), Yaw(45)));
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation({2, -1, 0.5f}),
                           Quaternion::LookRotation({2, -1, 0.5f}, Vector3::up())));
}

// Up is parallel to forward, opposite to it, or zero, so their cross product vanishes and gives no
// right axis. Any roll is acceptable; the result must still be a unit rotation that faces forward.
TEST(QuaternionLookRotation, StillFacesForwardWhenUpIsUseless) {
  const LookCase cases[] = {
      {Vector3::up(), Vector3::up(), {}},      {Vector3::down(), Vector3::up(), {}},
      {{0, 3, 0}, Vector3::up(), {}},          {Vector3::forward(), Vector3::forward(), {}},
      {Vector3::right(), Vector3::left(), {}}, {{1, 2, 3}, Vector3::zero(), {}},
  };
  for (const LookCase& c : cases) {
    Quaternion q = Quaternion::LookRotation(c.forward, c.up);
    EXPECT_TRUE(IsUnit(q)) << "look " << c.forward << " up " << c.up;
    EXPECT_TRUE(VecNear(q * Vector3::forward(), c.forward.normalized()))
        << "look " << c.forward << " up " << c.up;
  }
}

TEST(QuaternionLookRotation, ZeroForwardGivesTheIdentity) {
  EXPECT_EQ(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
  // A length of 1e-7 counts as zero, and a usable up does not change that.
  EXPECT_EQ(Quaternion::LookRotation({1e-7f, 0, 0}, Vector3::right()), Quaternion::identity());
}

// ---- FromToRotation ------------------------------------------------------------

struct FromToCase {
  Vector3 from;
  Vector3 to;
  // Size of the expected turn, never negative; the zero vector test does not read it.
  float degrees;
};

// Lengths do not matter, only directions. For {1, 2, 3} and {-3, 1, 2} the dot product is -3 + 2 +
// 6 = 5 and both squared lengths are 14, hence acos(5/14).
TEST(QuaternionFromToRotation, TakesTheShortestTurnOntoTheTarget) {
  const FromToCase cases[] = {
      {Vector3::forward(), Vector3::right(), 90},
      {Vector3::forward(), Vector3::up(), 90},
      {Vector3::right(), Vector3::up(), 90},
      {{2, 0, 0}, {0, 0, -3}, 90},
      {{1, 0, 0}, {1, 1, 0}, 45},
      {{0, 1, 0}, {0, 1, 1}, 45},
      {{1, 1, 1}, {1, 1, -1}, 70.528779f},  // acos(1/3)
      {{1, 2, 3}, {-3, 1, 2}, 69.075168f},  // acos(5/14)
      {Vector3::up(), Vector3::up(), 0},
      {{0, 0, 4}, {0, 0, 1}, 0},
      // Small tilts, as when a wheel settles onto an almost flat road.
      {{0, 0, 1}, {0.001f, 0, 1}, 0.0572958f},
      {{0, 1, 0}, {0, 1, 0.002f}, 0.1145914f},
  };
  for (const FromToCase& c : cases) {
    Quaternion q = Quaternion::FromToRotation(c.from, c.to);
    EXPECT_TRUE(IsUnit(q)) << c.from << " -> " << c.to;
    // The smallest tilt moves the tip by only 0.001, so the tolerance has to be far below that, or
    // an identity result would pass.
    EXPECT_TRUE(VecNear(q * c.from.normalized(), c.to.normalized(), 1e-5f)) << c.from << " -> " << c.to;
    EXPECT_NEAR(TurnDegrees(q), c.degrees, 1e-3f) << c.from << " -> " << c.to;
    // Shortest turn: the axis is square to both, so it does not move.
    Vector3 axis = Vector3::Cross(c.from, c.to);
    // When the vectors are parallel this axis is zero and the check holds trivially; the turn
    // angle above covers those rows.
    EXPECT_TRUE(VecNear(q * axis, axis, 1e-5f)) << c.from << " -> " << c.to;
  }
}

TEST(QuaternionFromToRotation, MatchesTheEulerTurnForTheAxes) {
  EXPECT_TRUE(SameRotation(Quaternion::FromToRotation(Vector3::forward(), Vector3::right()), Yaw(90)));
  EXPECT_TRUE(SameRotation(Quaternion::FromToRotation(Vector3::forward(), Vector3::down()),
                           Quaternion::Euler(90, 0, 0)));
  EXPECT_TRUE(
      SameRotation(Quaternion::FromToRotation(Vector3::right(), Vector3::up()), Quaternion::Euler(0, 0, 90)));
}

// Opposite vectors have a zero cross product, and any axis square to them gives a valid half turn.
// Only the landing point and the 180 degrees are checked, so the choice of axis stays free.
TEST(QuaternionFromToRotation, TurnsHalfWayRoundForOppositeVectors) {
  const FromToCase cases[] = {
      {Vector3::forward(), Vector3::back(), 180}, {Vector3::back(), Vector3::forward(), 180},
      {Vector3::right(), Vector3::left(), 180},   {Vector3::left(), Vector3::right(), 180},
      {Vector3::up(), Vector3::down(), 180},      {{1, 2, 3}, {-2, -4, -6}, 180},
      {{0.6f, 0, 0.8f}, {-0.6f, 0, -0.8f}, 180},
  };
  for (const FromToCase& c : cases) {
    Quaternion q = Quaternion::FromToRotation(c.from, c.to);
    EXPECT_TRUE(IsUnit(q)) << c.from << " -> " << c.to;
    EXPECT_TRUE(VecNear(q * c.from.normalized(), c.to.normalized())) << c.from << " -> " << c.to;
    EXPECT_NEAR(TurnDegrees(q), c.degrees, 1e-3f) << c.from << " -> " << c.to;
  }
}

// A zero vector has no direction to turn from or to. Dividing by its length would give NaN, which
// the finite check reports separately from a merely wrong rotation.
TEST(QuaternionFromToRotation, ZeroVectorGivesTheIdentity) {
  const FromToCase cases[] = {
      {Vector3::zero(), Vector3::forward(), 0},
      {Vector3::right(), Vector3::zero(), 0},
      {Vector3::zero(), Vector3::zero(), 0},
      {{1e-8f, 0, 0}, Vector3::up(), 0},
  };
  for (const FromToCase& c : cases) {
    Quaternion q = Quaternion::FromToRotation(c.from, c.to);
    EXPECT_TRUE(q.IsFinite()) << c.from << " -> " << c.to;
    EXPECT_EQ(q, Quaternion::identity()) << c.from << " -> " << c.to;
  }
}

// ---- Angle ---------------------------------------------------------------------

TEST(QuaternionAngle, MeasuresTheShortestTurnBetweenRotations) {
  struct Case {
    Quaternion a;
    Quaternion b;
    float degrees;
  };
  const Case cases[] = {
      {Quaternion::identity(), Quaternion::identity(), 0},
      {Quaternion::identity(), Yaw(90), 90},
      {Yaw(90), Quaternion::identity(), 90},
      {Quaternion::identity(), Yaw(180), 180},
      {Quaternion::identity(), Yaw(270), 90},
      {Yaw(10), Yaw(350), 20},
      {Yaw(-170), Yaw(170), 20},
      {Quaternion::Euler(30, 0, 0), Quaternion::Euler(-30, 0, 0), 60},
      {Quaternion::Euler(90, 0, 0), Yaw(90), 120},
      {Quaternion::Euler(10, 20, 30), Negated(Quaternion::Euler(10, 20, 30)), 0},
      {Quaternion::identity(), Negated(Yaw(90)), 90},
      {Quaternion::identity(), Quaternion::AngleAxis(60, {1, 1, 1}), 60},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Quaternion::Angle(c.a, c.b), c.degrees, 1e-2f) << c.a << " to " << c.b;
  }
}

// ---- Lerp, Slerp, RotateTowards -------------------------------------------------

struct BlendCase {
  Quaternion a;
  Quaternion b;
  // The blend factor for Lerp and Slerp, but a step in degrees for RotateTowards.
  float t;
  Quaternion expected;
};

// A quarter of a 90 degree turn must be 22.5 degrees exactly, not just at the midpoint. Towards
// Yaw(180.5) the short way is -179.5, so half is -89.75. The last two rows have a tiny and a zero
// arc, where the usual weights divide by a sine close to or equal to 0.
TEST(QuaternionSlerp, BlendsAtAnEvenRateAlongTheShortestPath) {
  const Quaternion id = Quaternion::identity();
  const BlendCase cases[] = {
      {id, Yaw(90), 0.5f, Yaw(45)},
      {id, Yaw(90), 0.25f, Yaw(22.5f)},
      {id, Yaw(90), 0.75f, Yaw(67.5f)},
      {id, Yaw(90), 0, id},
      {id, Yaw(90), 1, Yaw(90)},
      {id, Yaw(90), -1, id},      // clamped
      {id, Yaw(90), 2, Yaw(90)},  // clamped
      {id, Negated(Yaw(90)), 0.5f, Yaw(45)},
      {Negated(id), Yaw(90), 0.25f, Yaw(22.5f)},
      {Yaw(10), Yaw(350), 0.5f, id},
      {Yaw(-170), Yaw(170), 0.5f, Yaw(180)},
      {Yaw(-170), Yaw(170), 0.25f, Yaw(-175)},
      {id, Quaternion::Euler(90, 0, 0), 0.5f, Quaternion::Euler(45, 0, 0)},
      {id, Yaw(180.5f), 0.5f, Yaw(-89.75f)},  // just past half a turn: the short way is backwards
      {Quaternion::Euler(10, 20, 30), Quaternion::Euler(10, 20.5f, 30), 0.5f,
       Quaternion::Euler(10, 20.25f, 30)},
      {Yaw(33), Yaw(33), 0.5f, Yaw(33)},
  };
  for (const BlendCase& c : cases) {
    Quaternion q = Quaternion::Slerp(c.a, c.b, c.t);
    EXPECT_TRUE(IsUnit(q)) << c.a << " to " << c.b << " at " << c.t;
    EXPECT_TRUE(SameRotation(q, c.expected)) << c.a << " to " << c.b << " at " << c.t;
  }
}

// The short path is chosen before extrapolating: from Yaw(10) to Yaw(350) it is -20, so 1.5 times
// that gives 10 - 30 = -20, the same as Yaw(340).
TEST(QuaternionSlerp, UnclampedCarriesOnPastTheEnds) {
  const Quaternion id = Quaternion::identity();
  EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(id, Yaw(90), 2), Yaw(180)));
  EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(id, Yaw(90), -0.5f), Yaw(-45)));
  EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(Yaw(10), Yaw(350), 1.5f), Yaw(340)));
}

// Only factors that clamp to 0 or 1, and the midpoint, appear in the table. There symmetry makes a
// straight blend agree with an even-rate one; elsewhere the two differ.
TEST(QuaternionLerp, BlendsAlongTheShortestPath) {
  const Quaternion id = Quaternion::identity();
  const BlendCase cases[] = {
      {id, Yaw(90), 0.5f, Yaw(45)},
      {id, Yaw(90), 0, id},
      {id, Yaw(90), 1, Yaw(90)},
      {id, Yaw(90), -3, id},      // clamped
      {id, Yaw(90), 4, Yaw(90)},  // clamped
      {id, Negated(Yaw(90)), 0.5f, Yaw(45)},
      {Yaw(10), Yaw(350), 0.5f, id},
      {Yaw(-170), Yaw(170), 0.5f, Yaw(180)},
      {Quaternion::Euler(0, 0, 80), Quaternion::Euler(0, 0, -80), 0.5f, id},
  };
  for (const BlendCase& c : cases) {
    Quaternion q = Quaternion::Lerp(c.a, c.b, c.t);
    EXPECT_TRUE(IsUnit(q)) << c.a << " to " << c.b << " at " << c.t;
    EXPECT_TRUE(SameRotation(q, c.expected)) << c.a << " to " << c.b << " at " << c.t;
  }
  // Off the midpoint it stays on the arc between the two, short of the even-rate point.
  Quaternion quarter = Quaternion::Lerp(id, Yaw(90), 0.25f);
  // Up does not move, so the turn is still purely about y.
  EXPECT_TRUE(VecNear(quarter * Vector3::up(), Vector3::up()));
  float turned = Quaternion::Angle(id, quarter);
  // Blending the components and rescaling gives y = 0.177 and w = 0.927 before scaling, a turn of
  // about 21.6 degrees, which falls inside these bounds.
  EXPECT_GT(turned, 15.0f);
  EXPECT_LT(turned, 22.5f);
}

// A step larger than the gap ends on the target. The step follows the short way even when the
// target has its signs flipped: 20 degrees towards the negated Yaw(-60) gives Yaw(-20).
TEST(QuaternionRotateTowards, TurnsByAtMostTheStepAndStopsAtTheTarget) {
  const Quaternion id = Quaternion::identity();
  const BlendCase cases[] = {
      // t holds the step in degrees.
      {id, Yaw(90), 30, Yaw(30)},      {id, Yaw(90), 90, Yaw(90)},
      {id, Yaw(90), 500, Yaw(90)},     {id, Yaw(90), 0, id},
      {Yaw(10), Yaw(350), 5, Yaw(5)},  {id, Negated(Yaw(-60)), 20, Yaw(-20)},
      {Yaw(40), Yaw(40), 10, Yaw(40)},
  };
  for (const BlendCase& c : cases) {
    Quaternion q = Quaternion::RotateTowards(c.a, c.b, c.t);
    EXPECT_TRUE(IsUnit(q)) << c.a << " to " << c.b << " by " << c.t;
    EXPECT_TRUE(SameRotation(q, c.expected)) << c.a << " to " << c.b << " by " << c.t;
  }
}

// Dividing (0, 2, 0, 2) by its length 2 * sqrt(2) leaves y and w at 0.7071, a half angle of 45 and
// so a yaw of 90. All zeros cannot be scaled and must not become NaN.
TEST(QuaternionNormalize, ScalesToUnitLengthAndFallsBackToIdentity) {
  Quaternion q = Quaternion::Normalize({0, 2, 0, 2});
  EXPECT_TRUE(IsUnit(q));
  EXPECT_TRUE(SameRotation(q, Yaw(90)));
  EXPECT_EQ(Quaternion::Normalize({0, 0, 0, 0}), Quaternion::identity());
}

}  // namespace
}  // namespace pc
