#include "dressing/policeSirens.h"

#include "platform/core/SceneObject.h"
#include "platform/ui/UIImage.h"
#include "scene/GameManager.h"

namespace pc {

void policeSirens::Awake() {
  Instance = this;
}

void policeSirens::AlarmSet() {
  moop_enabled = !moop_enabled;
  if (GameManager::instance && GameManager::instance->SirenOffPng)
    GameManager::instance->SirenOffPng->owner().SetActive(moop_enabled);
}

}  // namespace pc
