#include "props/UnfreezeManager.h"

namespace pc {

void UnfreezeManager::Awake() {
  Instance = this;
}

void UnfreezeManager::ShowAllPhysicalObjects() {}

}  // namespace pc
