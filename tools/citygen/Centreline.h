#pragma once

#include "platform/math/Vector3.h"

namespace pc {

// The middle line of a street, from its first node to its second: a straight
// segment or a circular arc in the ground plane, measured by arc length s from
// 0 to Length(). [Units: m, degrees]
struct Centreline {
  static Centreline Straight(const Vector3& from, const Vector3& to);
  // Polar angles in the x-z plane (0 along +x, 90 along +z); the arc runs from
  // theta0 to theta1 and may run either way.
  static Centreline Arc(const Vector3& centre, float radius, float theta0, float theta1);

  float Length() const;
  Vector3 Point(float s) const;
  // Unit tangent in the direction of growing s.
  Vector3 Tangent(float s) const;
  // Unit vector to the right of the tangent (left-handed, y up).
  Vector3 Right(float s) const { return Vector3::Cross(Vector3::up(), Tangent(s)); }

  bool arc = false;
  Vector3 a, b;
  Vector3 centre;
  float radius = 0.0f;
  float theta0 = 0.0f;
  float theta1 = 0.0f;
};

}  // namespace pc
