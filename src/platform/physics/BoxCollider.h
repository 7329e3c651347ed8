#pragma once

#include "platform/physics/Collider.h"

namespace pc {

// A box around `center` (in the object's local space) of `size`, scaled with the object.
class BoxCollider : public Collider {
 public:
  BoxCollider() : Collider(ColliderShape::Box) {}

  const Vector3& center() const { return mCenter; }
  void SetCenter(const Vector3& center);
  // [Units: m] [Limit: >= 0 on each axis] default (1, 1, 1)
  const Vector3& size() const { return mSize; }
  void SetSize(const Vector3& size);

 private:
  Vector3 mCenter;
  Vector3 mSize = Vector3::one();
};

}  // namespace pc
