#pragma once

#include "platform/physics/Collider.h"

namespace pc {

// A sphere around `center` (local space); scaled by the largest axis of the object's scale.
class SphereCollider : public Collider {
 public:
  SphereCollider() : Collider(ColliderShape::Sphere) {}

  const Vector3& center() const { return mCenter; }
  void SetCenter(const Vector3& center);
  // [Units: m] [Limit: > 0] default 0.5
  float radius() const { return mRadius; }
  void SetRadius(float radius);

 private:
  Vector3 mCenter;
  float mRadius = 0.5f;
};

}  // namespace pc
