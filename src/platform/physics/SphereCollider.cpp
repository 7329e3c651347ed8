/*
 * Stores the centre and the radius without its sign, reporting ShapeChanged each time.
 */
#include "platform/physics/SphereCollider.h"

#include <cmath>

namespace pc {

void SphereCollider::SetCenter(const Vector3& center) {
  mCenter = center;
  ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
  mRadius = std::fabs(radius);
  ShapeChanged();
}

}  // namespace pc
