#include "scene/WaterVolume.h"

#include <algorithm>

#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "scene/GameManager.h"

namespace pc {

bool WaterVolume::IsPlayerCarPart(Collider& collider) {
  GameManager* game = GameManager::instance.get();
  if (!game || !game->CurrentPlayerVehicle) return false;
  // The car's colliders sit on its children; the car is the object of their body.
  Rigidbody* body = collider.attachedRigidbody();
  SceneObject& entered = body ? body->owner() : collider.owner();
  return &entered == game->CurrentPlayerVehicle.get();
}

void WaterVolume::OnTriggerEnter(Collider& other) {
  if (!IsPlayerCarPart(other)) return;
  if (std::none_of(mPlayerParts.begin(), mPlayerParts.end(),
                   [&](const Ref<Collider>& c) { return c.get() == &other; }))
    mPlayerParts.emplace_back(other);
  GameManager::instance->DroppedIntoWater();
}

void WaterVolume::OnTriggerExit(Collider& other) {
  std::erase_if(mPlayerParts, [&](const Ref<Collider>& c) { return !c || c.get() == &other; });
}

bool WaterVolume::holdsPlayerCar() const {
  return std::any_of(mPlayerParts.begin(), mPlayerParts.end(),
                     [](const Ref<Collider>& c) { return c && IsPlayerCarPart(*c.get()); });
}

void WaterVolume::Update() {
  // Colliders of a car that has been destroyed or replaced are no longer the player's.
  std::erase_if(mPlayerParts, [](const Ref<Collider>& c) { return !c || !IsPlayerCarPart(*c.get()); });
  GameManager* game = GameManager::instance.get();
  if (game && !game->respawingOnce && !mPlayerParts.empty()) game->DroppedIntoWater();
}

}  // namespace pc
