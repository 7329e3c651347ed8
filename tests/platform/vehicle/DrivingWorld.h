#pragma once

#include <cmath>

#include "HeadlessRuntime.h"
#include "platform/math/Mathf.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/CarRig.h"
#include "platform/vehicle/VehicleBehavior.h"

namespace pc::test {

// A flat road (a mesh on the "Road" layer at y = 0, 600 m wide and 4 km long,
// as the city's roads are meshes) and a standard car standing on it at the
// origin, heading +z, settled on its springs.
class DrivingWorld {
 public:
  explicit DrivingWorld(float topSpeed = 90.0f, const CarRigSettings& rig = {}) : mRig(rig) {
    rt.Load("Drive", [this, topSpeed](Scene& s) {
      SceneObject& ground = s.CreateObject("Road");
      ground.SetLayer(std::string_view("Road"));
      ground.AddComponent<MeshCollider>().SetMesh({{-300.0f, 0.0f, -500.0f},
                                                   {-300.0f, 0.0f, 3500.0f},
                                                   {300.0f, 0.0f, 3500.0f},
                                                   {300.0f, 0.0f, -500.0f}},
                                                  {0, 1, 2, 0, 2, 3});
      car = &AddCar(s, {0.0f, 0.8f, 0.0f});
      car->settings().topSpeed = topSpeed;
    });
    rt.Seconds(1.0f);
  }
  ~DrivingWorld() { VehicleBehavior::Reset(); }

  CarController& AddCar(Scene& s, const Vector3& at) {
    SceneObject& root = s.CreateObject("Car");
    root.node().SetPosition(at);
    return CarRig::Build(root, mRig);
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
    return std::atan2(f.x, f.z) * Mathf::Rad2Deg;
  }
  // Angle between the car's heading and its direction of travel, on the ground plane. [Units: deg]
  float SlipAngle() const {
    const Vector3 v = car->body()->velocity();
    const Vector3 f = car->node().forward();
    return std::fabs(Vector3::SignedAngle({f.x, 0.0f, f.z}, {v.x, 0.0f, v.z}, Vector3::up()));
  }

  CarRigSettings mRig;
  HeadlessRuntime rt;
  CarController* car = nullptr;
};

}  // namespace pc::test
