/*
 * Prefers the body's object, so a hit on a child collider reports the body's owner.
 */
#include "platform/physics/Collision.h"

#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace pc {

SceneObject& Collision::other() const {
  return rigidbody ? rigidbody->owner() : collider->owner();
}

}  // namespace pc
