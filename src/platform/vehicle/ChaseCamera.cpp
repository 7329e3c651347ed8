/*
 * Places the camera's node from the bound car's pose in one of four views. Every move goes through
 * Follow: binding a car or choosing a view snaps, while LateUpdate eases by the frame time. Follow
 * first refreshes the smoothed heading, which third person and top-down use; the hood view takes
 * the car's full rotation and orbit keeps its own yaw.
 */
#include "platform/vehicle/ChaseCamera.h"

#include <cmath>

#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/math/Mathf.h"
#include "platform/vehicle/CarController.h"

namespace pc {

namespace {
// Share of the remaining gap closed in `dt` at `rate` per second, independent of the frame rate.
float Damp(float rate, float dt) {
  // At rate 4 and a 1/60 s frame this closes about 6.5% of the gap. Two half steps leave the same
  // remainder as one whole step, since the exponentials multiply.
  return 1.0f - std::exp(-rate * dt);
}
}  // namespace

void ChaseCamera::SetTarget(CarController& car) {
  mTarget = Ref<CarController>(car);
  mHeading = CarHeading();
  // Orbit starts directly behind the car.
  mOrbitYaw = mHeading;
  Follow(0.0f, true);
}

void ChaseCamera::ClearTarget() {
  mTarget.reset();
}

void ChaseCamera::NextCameraMode() {
  // The wrap relies on kModeCount matching the enum: Orbit is 3, and (3 + 1) % 4 is ThirdPerson
  // again.
  SetMode(static_cast<CameraMode>((static_cast<int>(mMode) + 1) % kModeCount));
}

void ChaseCamera::SetMode(CameraMode mode) {
  // Stored even with no car bound; the next SetTarget then snaps to this view.
  mMode = mode;
  if (!mTarget) return;
  mHeading = CarHeading();
  mOrbitYaw = mHeading;
  Follow(0.0f, true);
}

void ChaseCamera::Orbit(float yawDegrees) {
  // Shows at the next Follow in the orbit view; SetMode and SetTarget overwrite it.
  mOrbitYaw += yawDegrees;
}

void ChaseCamera::LateUpdate() {
  if (!mTarget) return;
  Follow(Time::deltaTime(), false);
}

float ChaseCamera::CarHeading() const {
  if (!mTarget) return 0.0f;
  const Vector3 forward = mTarget->node().forward();
  const Vector3 flat{forward.x, 0.0f, forward.z};
  // A car standing on its nose or tail has no heading; keep the view's own.
  if (flat.sqrMagnitude() < 1e-6f) return mHeading;
  // With x first, 0 is +z and 90 is +x, the yaw that Quaternion::Euler takes.
  return std::atan2(flat.x, flat.z) * Mathf::Rad2Deg;
}

void ChaseCamera::Follow(float dt, bool snap) {
  SceneNode& car = mTarget->node();
  SceneNode& self = node();
  const Vector3 carPosition = car.position();
  const float heading = CarHeading();
  // LerpAngle takes the short way round: from 350 to 10 the view turns 20 degrees, not 340.
  mHeading = snap ? heading : Mathf::LerpAngle(mHeading, heading, Damp(mSettings.headingDamping, dt));
  const Quaternion headingRotation = Quaternion::Euler(0.0f, mHeading, 0.0f);

  switch (mMode) {
    case CameraMode::ThirdPerson: {
      const float wantedY = carPosition.y + mSettings.height;
      // Only height and heading are eased; the horizontal distance stays fixed. Other views leave
      // mCameraY stale, so the snap in SetMode is what refreshes it on return.
      mCameraY = snap ? wantedY : Mathf::Lerp(mCameraY, wantedY, Damp(mSettings.heightDamping, dt));
      Vector3 position = carPosition + headingRotation * Vector3(0.0f, 0.0f, -mSettings.distance);
      position.y = mCameraY;
      const float lookUp = mSettings.height < 0.0f ? -mSettings.lookHeight : mSettings.lookHeight;
      const Vector3 look = carPosition + Vector3::up() * lookUp;
      const Vector3 up = mSettings.height < 0.0f ? Vector3::down() : Vector3::up();
      self.SetPositionAndRotation(position, Quaternion::LookRotation(look - position, up));
      break;
    }
    case CameraMode::Hood:
      self.SetPositionAndRotation(car.TransformPoint(mSettings.hoodOffset), car.rotation());
      break;
    case CameraMode::TopDown: {
      const Vector3 position = carPosition + Vector3::up() * mSettings.topDownHeight;
      // The view direction is parallel to world up here, so the heading supplies the up vector
      // instead.
      self.SetPositionAndRotation(
          position, Quaternion::LookRotation(Vector3::down(), headingRotation * Vector3::forward()));
      break;
    }
    case CameraMode::Orbit: {
      // Wrapping keeps the angle small, so float precision does not fade as the circling goes on.
      mOrbitYaw = std::fmod(mOrbitYaw + mSettings.orbitSpeed * dt, 360.0f);
      const Vector3 position =
          carPosition +
          Quaternion::Euler(0.0f, mOrbitYaw, 0.0f) * Vector3(0.0f, 0.0f, -mSettings.orbitDistance) +
          Vector3::up() * mSettings.orbitHeight;
      self.SetPositionAndRotation(position, Quaternion::LookRotation(carPosition - position));
      break;
    }
  }
}

}  // namespace pc
