#pragma once

#include <functional>

namespace pc {

class CarController;
class Collider;

// Where the game plugs its own behaviour into every car controller (cash
// pickups, the speed read-out, its car reset). The game fills the table once,
// from its own folder; an empty hook does nothing. Called on the main thread
// from the controller's own steps.
struct CarControllerHooks {
  // When a controller starts (its first frame), after its own start-up.
  static inline std::function<void(CarController&)> onStart;
  // When the car enters a trigger collider.
  static inline std::function<void(CarController&, Collider&)> onTriggerEnter;
  // At the end of the controller's per-frame step, after it wrote `speedtext`.
  static inline std::function<void(CarController&)> onAfterUpdate;
  // Replaces the package's own `reset_car` when set; it may call
  // CarController::ResetUpright() to keep the package's reset and add to it.
  static inline std::function<void(CarController&)> onReset;

  static void Clear() {
    onStart = nullptr;
    onTriggerEnter = nullptr;
    onAfterUpdate = nullptr;
    onReset = nullptr;
  }
};

}  // namespace pc
