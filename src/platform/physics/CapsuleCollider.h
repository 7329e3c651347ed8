#pragma once

#include "platform/physics/Collider.h"

namespace pc {

// A capsule around `center` (local space) along local axis `direction`
// (0 = x, 1 = y, 2 = z). `height` is the full length including both caps.
class CapsuleCollider : public Collider {
 public:
  CapsuleCollider() : Collider(ColliderShape::Capsule) {}

  const Vector3& center() const { return mCenter; }
  void SetCenter(const Vector3& center);
  // [Units: m] [Limit: > 0] default 0.5
  float radius() const { return mRadius; }
  void SetRadius(float radius);
  // [Units: m] default 2; a height below 2 × radius gives a sphere.
  float height() const { return mHeight; }
  void SetHeight(float height);
  // [Limit: 0..2] default 1
  int direction() const { return mDirection; }
  void SetDirection(int direction);

 private:
  Vector3 mCenter;
  float mRadius = 0.5f;
  float mHeight = 2.0f;
  int mDirection = 1;
};

}  // namespace pc
