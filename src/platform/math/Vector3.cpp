/*
 * Measures unsigned and signed angles between vectors in degrees, and prints vectors as text.
 */
#include "platform/math/Vector3.h"

#include <algorithm>

#include "platform/math/Mathf.h"

namespace pc {

float Vector3::Angle(const Vector3& a, const Vector3& b) {
  float denom = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
  if (denom < 1e-15f) return 0.0f;
  // Rounding can push the cosine just past 1, where acos would give NaN.
  float d = std::clamp(Dot(a, b) / denom, -1.0f, 1.0f);
  return std::acos(d) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(const Vector3& a, const Vector3& b, const Vector3& axis) {
  float angle = Angle(a, b);
  // Parallel vectors have a zero cross product and count as positive.
  float sign = Dot(axis, Cross(a, b)) < 0.0f ? -1.0f : 1.0f;
  return angle * sign;
}

std::ostream& operator<<(std::ostream& os, const Vector3& v) {
  return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

}  // namespace pc
