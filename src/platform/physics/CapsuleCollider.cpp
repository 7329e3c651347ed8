/*
 * Stores a capsule's measures with signs dropped and reports each edit through ShapeChanged.
 */
#include "platform/physics/CapsuleCollider.h"

#include <cmath>

namespace pc {

void CapsuleCollider::SetCenter(const Vector3& center) {
  mCenter = center;
  ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
  mRadius = std::fabs(radius);
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
  mHeight = std::fabs(height);
  ShapeChanged();
}

void CapsuleCollider::SetDirection(int direction) {
  // Out-of-range axes are clamped: -1 gives 0, 5 gives 2.
  mDirection = direction < 0 ? 0 : (direction > 2 ? 2 : direction);
  ShapeChanged();
}

}  // namespace pc
