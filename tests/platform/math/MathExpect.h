#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace pc::test {

// Single-precision work on unit vectors and rotations stays well inside this.
inline constexpr float kTol = 1e-4f;

// Hand-built rotation matrices, the reference the quaternion code is checked
// against. Left-handed, y up, z forward, x right: a positive angle about an
// axis turns the next axis toward the one after it (y: +z toward +x,
// x: +y toward +z, z: +x toward +y), which gives the usual matrix layouts.
struct Mat3 {
  float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  static Mat3 RotX(float degrees) {
    float r = degrees * 3.14159265358979f / 180.0f;
    float c = std::cos(r), s = std::sin(r);
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
  }
  static Mat3 RotY(float degrees) {
    float r = degrees * 3.14159265358979f / 180.0f;
    float c = std::cos(r), s = std::sin(r);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
  }
  static Mat3 RotZ(float degrees) {
    float r = degrees * 3.14159265358979f / 180.0f;
    float c = std::cos(r), s = std::sin(r);
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
  }
  // Roll first, then pitch, then yaw.
  static Mat3 Euler(float pitchX, float yawY, float rollZ) { return RotY(yawY) * RotX(pitchX) * RotZ(rollZ); }

  Mat3 operator*(const Mat3& o) const {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
    return r;
  }
  Vector3 operator*(const Vector3& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
};

inline ::testing::AssertionResult VecNear(const Vector3& actual, const Vector3& expected, float tol = kTol) {
  if (actual.IsFinite() && std::fabs(actual.x - expected.x) <= tol &&
      std::fabs(actual.y - expected.y) <= tol && std::fabs(actual.z - expected.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " is not within " << tol << " of " << expected;
}

// Same rotation when it moves the three axes to the same places (q and -q agree).
inline ::testing::AssertionResult RotatesLike(const Quaternion& q, const Mat3& expected, float tol = kTol) {
  for (const Vector3& axis : {Vector3::right(), Vector3::up(), Vector3::forward()}) {
    ::testing::AssertionResult r = VecNear(q * axis, expected * axis, tol);
    if (!r) return r << " (rotating " << axis << " by " << q << ")";
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult SameRotation(const Quaternion& a, const Quaternion& b, float tol = kTol) {
  for (const Vector3& axis : {Vector3::right(), Vector3::up(), Vector3::forward()}) {
    ::testing::AssertionResult r = VecNear(a * axis, b * axis, tol);
    if (!r) return r << " (rotating " << axis << " by " << a << " and " << b << ")";
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult IsUnit(const Quaternion& q, float tol = kTol) {
  float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (q.IsFinite() && std::fabs(n - 1.0f) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << q << " has length " << n;
}

// Difference of two angles in degrees, taken round the circle.
inline float AngleGap(float a, float b) {
  float d = std::fmod(std::fabs(a - b), 360.0f);
  return d > 180.0f ? 360.0f - d : d;
}

}  // namespace pc::test
