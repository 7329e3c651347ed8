#pragma once

#include "platform/core/Component.h"

namespace pc {

class ChaseCamera;

// A car's own third-person chase view: distance and height that it hands to a
// chase camera when asked. [Units: m]
class CameraConfig : public Component {
 public:
  float distance() const { return mDistance; }
  void SetDistance(float metres) { mDistance = metres; }
  float height() const { return mHeight; }
  void SetHeight(float metres) { mHeight = metres; }

  // Copies this car's distance and height into the camera's third-person view;
  // no camera, nothing happens.
  void SetCameraSettings(ChaseCamera* camera) const;
  // The same with the chase camera on that object, when it carries one.
  void SetCameraSettings(SceneObject& cameraObject) const;

 private:
  float mDistance = 6.0f;
  float mHeight = 1.7f;
};

}  // namespace pc
