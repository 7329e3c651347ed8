#pragma once

namespace pc {

class CarController;
class Collider;

// The game's own behaviours inside the car package, plugged into its hooks:
// - cash pickup: a car entering a trigger tagged "Pickup" adds 50 cash through
//   GameManager::instance and deactivates the pickup, which does not come back
//   while the scene lives;
// - speed read-out: a starting car writes its speed (km/h, "00") into
//   GameManager::instance->SpeedText;
// - reset_car: upright (pitch 0, roll 0), heading turned 10° further, 1 m higher
//   at the same x and z, body repair requested;
// - the on-screen controls drive GameManager::instance->CurrentPlayerVehicle.
// Main thread only.
class PlayerCarAdditions {
 public:
  // [Units: deg]
  static constexpr float kResetTurn = 10.0f;
  // [Units: m]
  static constexpr float kResetLift = 1.0f;

  // Fills the package's hooks; the driving scene's controller does it when it wakes.
  static void Install();

  static void OnCarStart(CarController& car);
  static void OnCarTriggerEnter(CarController& car, Collider& other);
  static void ResetCar(CarController& car);
  static CarController* CurrentPlayerCar();
};

}  // namespace pc
