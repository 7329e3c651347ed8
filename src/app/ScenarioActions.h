#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace pc {

// The scenario steps that act on the running game like a player would: keys,
// steering and throttle, UI buttons, moving the player car, ramming traffic.
// Internal to the app (the JSON type stays out of the engine's headers).
class ScenarioActions {
 public:
  struct Outcome {
    bool handled = false;
    std::string error;  // set when handled but the step names something that does not exist
  };

  Outcome Run(const std::string& what, const nlohmann::json& step);
  // Called before every frame the scenario advances: held inputs are applied.
  void BeforeFrame();

 private:
  // A held drive: throttle, steering and handbrake for a number of frames.
  struct HeldDrive {
    float throttle = 0.0f;
    float steer = 0.0f;
    bool handbrake = false;
    long long framesLeft = 0;
  };
  HeldDrive mDrive;
  bool mDriving = false;
};

}  // namespace pc
