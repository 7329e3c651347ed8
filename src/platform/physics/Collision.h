#pragma once

#include <vector>

#include "platform/math/Vector3.h"

namespace pc {

class Collider;
class Rigidbody;
class SceneObject;

struct ContactPoint {
  Vector3 point;            // [Units: m] world
  Vector3 normal;           // unit, pointing away from the other collider (towards the receiver)
  float separation = 0.0f;  // [Units: m] negative while penetrating
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// A new contact as one side sees it, passed to OnCollisionEnter after the
// physics step in which the two colliders started touching. Valid during the
// call only.
class Collision {
 public:
  std::vector<ContactPoint> contacts;
  // [Units: m/s] velocity of the other body minus this one's, as they met
  // (before the contact pushed them apart). A static side counts as at rest.
  Vector3 relativeVelocity;
  // [Units: N s] total impulse the contact applied in its first step.
  Vector3 impulse;
  Collider* collider = nullptr;    // the other collider
  Rigidbody* rigidbody = nullptr;  // the other collider's body, null for static geometry

  // The other object: its rigid body's object if it has one, else its collider's.
  // Its layer() and tag() are the other side's layer and tag.
  SceneObject& other() const;
};

}  // namespace pc
