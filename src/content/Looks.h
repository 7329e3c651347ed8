#pragma once

#include "platform/math/Vector3.h"
#include "platform/render/Color.h"

namespace pc {

class SceneObject;

// How the first driving scene is drawn: plain shapes until the city and the car
// models arrive, and the camera that views them. Sizes in metres, in the object's
// own space.
class Looks {
 public:
  static void AddBox(SceneObject& object, const Vector3& size, Color color);
  // A flat disc standing upright, facing along z (a coin).
  static void AddCoin(SceneObject& object, float radius, Color color);
  // The scene's main camera (tagged "MainCamera").
  static void AddCamera(SceneObject& object);
};

}  // namespace pc
