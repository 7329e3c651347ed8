/*
 * Turns a distance s along a street into positions and directions, with one branch for straight
 * segments and one for arcs; s is not clamped, so callers keep it between 0 and Length().
 */
#include "citygen/Centreline.h"

#include <cmath>

#include "platform/math/Mathf.h"

namespace pc {

Centreline Centreline::Straight(const Vector3& from, const Vector3& to) {
  Centreline line;
  line.a = from;
  line.b = to;
  return line;
}

Centreline Centreline::Arc(const Vector3& centre, float radius, float theta0, float theta1) {
  Centreline line;
  line.arc = true;
  line.centre = centre;
  line.radius = radius;
  line.theta0 = theta0;
  line.theta1 = theta1;
  return line;
}

float Centreline::Length() const {
  if (!arc) return Vector3::Distance(a, b);
  return std::fabs(theta1 - theta0) * Mathf::Deg2Rad * radius;
}

Vector3 Centreline::Point(float s) const {
  if (!arc) {
    float length = Length();
    // A street of no length returns its start instead of dividing by zero.
    return length > 0 ? a + (b - a) * (s / length) : a;
  }
  double sign = theta1 >= theta0 ? 1.0 : -1.0;
  // s / radius is the angle travelled in radians, turned into degrees to add to theta0. With
  // theta0 0, theta1 90 and radius 100, s = 157.08 gives 90 degrees.
  double theta = (theta0 + sign * (s / radius) * Mathf::Rad2Deg) * (3.14159265358979323846 / 180.0);
  return {centre.x + static_cast<float>(radius * std::cos(theta)), centre.y,
          centre.z + static_cast<float>(radius * std::sin(theta))};
}

Vector3 Centreline::Tangent(float s) const {
  if (!arc) return (b - a).normalized();
  double sign = theta1 >= theta0 ? 1.0 : -1.0;
  double theta = (theta0 + sign * (s / radius) * Mathf::Rad2Deg) * (3.14159265358979323846 / 180.0);
  return Vector3{static_cast<float>(-std::sin(theta) * sign), 0.0f,
                 static_cast<float>(std::cos(theta) * sign)};
}

}  // namespace pc
