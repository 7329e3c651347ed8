#pragma once

#include "platform/math/Vector3.h"

namespace pc {

class SceneObject;

// The demo's physical objects, kept in their own file so the physics headers
// stay apart from the renderer's.
class DemoPhysics {
 public:
  // A static slab under the street for things to land on.
  static void AddGround(SceneObject& object, const Vector3& size);
  // A box body with interpolation that is dropped from `from` every few seconds.
  static void MakeTumbling(SceneObject& crate, const Vector3& from);
};

}  // namespace pc
