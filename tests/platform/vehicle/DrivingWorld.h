#pragma once

#include <cmath>

#include "HeadlessRuntime.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/CarRig.h"
#include "platform/vehicle/VehicleBehavior.h"

namespace pc::test {

// A flat road (a wide, long box on the "Road" layer, its top at y = 0) and a
// standard car standing on it at the origin, heading +z, settled on its springs.
class DrivingWorld {
 public:
  explicit DrivingWorld(float topSpeed = 90.0f) {
    rt.Load("Drive", [this, topSpeed](Scene& s) {
      SceneObject& ground = s.CreateObject("Road");
      ground.SetLayer(std::string_view("Road"));
      ground.node().SetPosition({0.0f, -0.5f, 1500.0f});
      ground.AddComponent<BoxCollider>().SetSize({600.0f, 1.0f, 4000.0f});
      car = &AddCar(s, {0.0f, 0.8f, 0.0f});
      car->settings().topSpeed = topSpeed;
    });
    rt.Seconds(1.0f);
  }
  ~DrivingWorld() { VehicleBehavior::Reset(); }

  CarController& AddCar(Scene& s, const Vector3& at) {
    SceneObject& root = s.CreateObject("Car");
    root.node().SetPosition(at);
    return CarRig::Build(root);
  }

  // Holds the inputs for `seconds`.
  void Hold(const DriveInput& input, float seconds) {
    car->SetInput(input);
    rt.Seconds(seconds);
  }
  // Full throttle until the car goes `kmh` along its heading (gives up after 30 s).
  void SpeedUpTo(float kmh) {
    car->SetInput({1.0f, 0.0f, 0.0f, false});
    for (int i = 0; i < 1500 && car->forwardSpeed() * 3.6f < kmh; ++i) rt.Frames(1);
  }
  // Heading about the vertical axis. [Units: deg]
  float Heading() const {
    const Vector3 f = car->node().forward();
    return std::atan2(f.x, f.z) * 57.29578f;
  }
  // Angle between the car's heading and its direction of travel, on the ground plane. [Units: deg]
  float SlipAngle() const {
    const Vector3 v = car->body()->velocity();
    const Vector3 f = car->node().forward();
    return std::fabs(Vector3::SignedAngle({f.x, 0.0f, f.z}, {v.x, 0.0f, v.z}, Vector3::up()));
  }

  HeadlessRuntime rt;
  CarController* car = nullptr;
};

}  // namespace pc::test
