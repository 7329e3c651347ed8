/*
 * Stores a box's centre and its size made non-negative, and reports each edit through
 * ShapeChanged.
 */
#include "platform/physics/BoxCollider.h"

#include <cmath>

namespace pc {

void BoxCollider::SetCenter(const Vector3& center) {
  mCenter = center;
  ShapeChanged();
}

void BoxCollider::SetSize(const Vector3& size) {
  mSize = {std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)};
  ShapeChanged();
}

}  // namespace pc
