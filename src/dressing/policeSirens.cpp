#include "dressing/policeSirens.h"

#include "platform/core/SceneObject.h"

namespace pc {

void policeSirens::Awake() {
  Instance = this;
}

void policeSirens::AlarmSet() {
  moop_enabled = !moop_enabled;
  if (sirenIcon) sirenIcon->owner().SetActive(moop_enabled);
}

}  // namespace pc
