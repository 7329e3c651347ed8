#pragma once

#include <cmath>

#include "platform/math/Vector3.h"

namespace pc {

// An axis-aligned box: centre and half-size. [Units: m]
struct Bounds {
  Vector3 center;
  Vector3 extents;  // [Limit: each >= 0]

  constexpr Bounds() = default;
  constexpr Bounds(const Vector3& center_, const Vector3& size) : center(center_), extents(size * 0.5f) {}

  static constexpr Bounds FromMinMax(const Vector3& min, const Vector3& max) {
    return Bounds((min + max) * 0.5f, max - min);
  }

  constexpr Vector3 size() const { return extents * 2.0f; }
  constexpr Vector3 min() const { return center - extents; }
  constexpr Vector3 max() const { return center + extents; }

  void Encapsulate(const Vector3& point) {
    *this = FromMinMax(Vector3::Min(min(), point), Vector3::Max(max(), point));
  }
  void Encapsulate(const Bounds& other) {
    *this = FromMinMax(Vector3::Min(min(), other.min()), Vector3::Max(max(), other.max()));
  }
  void Expand(float amount) { extents += Vector3(amount, amount, amount) * 0.5f; }

  // Closed on every face.
  constexpr bool Contains(const Vector3& p) const {
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
  constexpr bool Intersects(const Bounds& o) const {
    Vector3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
  }
  // The point of the box nearest to `p` (p itself when inside).
  constexpr Vector3 ClosestPoint(const Vector3& p) const {
    Vector3 lo = min(), hi = max();
    return {p.x < lo.x ? lo.x : (p.x > hi.x ? hi.x : p.x), p.y < lo.y ? lo.y : (p.y > hi.y ? hi.y : p.y),
            p.z < lo.z ? lo.z : (p.z > hi.z ? hi.z : p.z)};
  }
  // Squared distance from `p` to the box; 0 inside. [Units: m²]
  constexpr float SqrDistance(const Vector3& p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }

  constexpr bool operator==(const Bounds& o) const { return center == o.center && extents == o.extents; }
};

}  // namespace pc
