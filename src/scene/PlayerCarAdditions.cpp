/*
 * Supplies the game's side of the car package's hooks as static functions. Install only stores
 * their addresses, so the work happens when the package calls them back. The callbacks look up
 * GameManager::instance afresh on each call, and all but the reset do nothing without it.
 */
#include "scene/PlayerCarAdditions.h"

#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/ui/UIText.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/CarControllerHooks.h"
#include "platform/vehicle/OnScreenControls.h"
#include "scene/GameManager.h"

namespace pc {

void PlayerCarAdditions::Install() {
  CarControllerHooks::onStart = &OnCarStart;
  CarControllerHooks::onTriggerEnter = &OnCarTriggerEnter;
  CarControllerHooks::onReset = &ResetCar;
  OnScreenControls::carSource = &CurrentPlayerCar;
}

void PlayerCarAdditions::OnCarStart(CarController& car) {
  if (!GameManager::instance) return;
  Ref<UIText> text = GameManager::instance->SpeedText;
  // The closure keeps its own Ref to the text, so a SpeedText assigned later does not reach a car
  // that has already started.
  car.speedtext = [text](const std::string& speed) {
    if (text) text->text = speed;
  };
}

void PlayerCarAdditions::OnCarTriggerEnter(CarController& car, Collider& other) {
  (void)car;
  SceneObject& pickup = other.owner();
  // A pickup can report more than one entry in a step (one per collider of the car).
  if (!pickup.CompareTag("Pickup") || !pickup.activeInHierarchy()) return;
  if (!GameManager::instance) return;
  GameManager::instance->UpdateCash(GameManager::kPickupCash);
  // Deactivating makes the activeInHierarchy test above turn away a second entry, so one pickup
  // pays once.
  pickup.SetActive(false);
}

void PlayerCarAdditions::ResetCar(CarController& car) {
  SceneNode& node = car.node();
  const float heading = node.eulerAngles().y;
  const Vector3 p = node.position();
  // A car at y 2 with heading 90 ends at y 3 with heading 100.
  node.SetPositionAndRotation({p.x, p.y + kResetLift, p.z},
                              Quaternion::Euler(0.0f, heading + kResetTurn, 0.0f));
  car.RequestRepair();
}

CarController* PlayerCarAdditions::CurrentPlayerCar() {
  if (!GameManager::instance || !GameManager::instance->CurrentPlayerVehicle) return nullptr;
  return GameManager::instance->CurrentPlayerVehicle->GetComponent<CarController>();
}

}  // namespace pc
