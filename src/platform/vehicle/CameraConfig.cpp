/*
 * Hands the car's stored distance and height to a chase camera; the object overload leaves the
 * null check to the pointer one.
 */
#include "platform/vehicle/CameraConfig.h"

#include "platform/core/SceneObject.h"
#include "platform/vehicle/ChaseCamera.h"

namespace pc {

void CameraConfig::SetCameraSettings(ChaseCamera* camera) const {
  if (!camera) return;
  camera->SetDistance(mDistance);
  camera->SetHeight(mHeight);
}

void CameraConfig::SetCameraSettings(SceneObject& cameraObject) const {
  SetCameraSettings(cameraObject.GetComponent<ChaseCamera>());
}

}  // namespace pc
