/*
 * Turns the object by rate times frame time, whatever the frame rate.
 */
#include "dressing/rotate.h"

#include "platform/core/SceneNode.h"
#include "platform/core/Time.h"

namespace pc {

void rotate::LateUpdate() {
  node().Rotate(axis * Time::deltaTime(), false);
}

}  // namespace pc
