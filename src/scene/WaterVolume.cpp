#include "scene/WaterVolume.h"

#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "scene/GameManager.h"

namespace pc {

void WaterVolume::OnTriggerEnter(Collider& other) {
  GameManager* game = GameManager::instance.get();
  if (!game || !game->CurrentPlayerVehicle) return;
  // The car's colliders sit on its children; the car is the object of their body.
  Rigidbody* body = other.attachedRigidbody();
  SceneObject& entered = body ? body->owner() : other.owner();
  if (&entered != game->CurrentPlayerVehicle.get()) return;
  game->DroppedIntoWater();
}

}  // namespace pc
