#pragma once

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace pc {

class CarController;

// The views the chase camera cycles through, in this order.
enum class CameraMode { ThirdPerson, Hood, TopDown, Orbit };

// Distances in metres, angles in degrees, rates per second.
struct ChaseCameraSettings {
  // Third person: behind the car by `distance` (horizontally) and `height`
  // above its origin (world up; negative puts the camera below the car).
  float distance = 6.0f;
  float height = 1.7f;
  // Point aimed at, above the car's origin (below it when height is negative). [Units: m]
  float lookHeight = 0.6f;
  // How fast the view turns after the car's heading and follows its height. [Units: 1/s] [Limit: > 0]
  float headingDamping = 4.0f;
  float heightDamping = 6.0f;
  // Hood: a point on the car in its own space; looks the way the car looks.
  Vector3 hoodOffset{0.0f, 1.15f, 0.4f};
  // Top-down: straight above the car, the car's heading pointing up on screen.
  float topDownHeight = 22.0f;
  // Orbit: circles the car at this distance and height. [Units: deg/s]
  float orbitDistance = 8.0f;
  float orbitHeight = 2.5f;
  float orbitSpeed = 25.0f;
};

// The camera rig of the driving scene, on the camera's object: follows the
// bound car in one of four views and moves its own node in LateUpdate, after
// the car has moved. Disabling it (SetEnabled(false)) freezes the view where
// it is. Main thread only.
class ChaseCamera : public Component {
 public:
  static constexpr int kModeCount = 4;

  // Binds a car and puts the camera at once where the current view wants it.
  void SetTarget(CarController& car);
  void ClearTarget();
  CarController* target() const { return mTarget.get(); }

  // Third person, hood, top-down, orbit, then third person again; the camera
  // jumps to the new view.
  void NextCameraMode();
  void SetMode(CameraMode mode);
  CameraMode mode() const { return mMode; }

  // The third-person view.
  float distance() const { return mSettings.distance; }
  void SetDistance(float metres) { mSettings.distance = metres; }
  float height() const { return mSettings.height; }
  void SetHeight(float metres) { mSettings.height = metres; }

  // Turns the orbit view by hand, on top of its own slow circling. [Units: deg]
  void Orbit(float yawDegrees);

  ChaseCameraSettings& settings() { return mSettings; }
  const ChaseCameraSettings& settings() const { return mSettings; }

  void LateUpdate() override;

 private:
  // Moves the camera toward its view; `dt` 0 with `snap` puts it there at once.
  void Follow(float dt, bool snap);
  float CarHeading() const;

  ChaseCameraSettings mSettings;
  Ref<CarController> mTarget;
  CameraMode mMode = CameraMode::ThirdPerson;
  float mHeading = 0.0f;   // smoothed heading of the view [Units: deg]
  float mCameraY = 0.0f;   // smoothed world height of the third-person camera [Units: m]
  float mOrbitYaw = 0.0f;  // [Units: deg]
};

}  // namespace pc
