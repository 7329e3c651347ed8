/*
 * Keeps a shared reference to one manager and runs show or hide over its list of props through a
 * common loop that tolerates empty entries.
 */
#include "props/UnfreezeManager.h"

#include <string>

#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"
#include "props/UnfreezeOnCollision.h"

namespace pc {

void UnfreezeManager::Awake() {
  Instance = Ref<UnfreezeManager>(this);
}

void UnfreezeManager::OnDestroy() {
  // When a later manager has already taken over Instance, destroying an older one leaves it set.
  if (Instance.get() == this) Instance.reset();
}

template <class Op>
void UnfreezeManager::ForEachProp(const char* operation, Op op) {
  for (size_t i = 0; i < UnfreezeRigidbodies.size(); ++i) {
    UnfreezeOnCollision* prop = UnfreezeRigidbodies[i].get();
    if (!prop) {
      Log::Warning("UnfreezeManager \"" + owner().name() + "\": entry " + std::to_string(i) +
                   " of UnfreezeRigidbodies is empty; " + operation + " skips it");
      continue;
    }
    op(*prop);
  }
}

void UnfreezeManager::ShowAllPhysicalObjects() {
  ForEachProp("ShowAllPhysicalObjects", [](UnfreezeOnCollision& prop) { prop.Show(); });
}

void UnfreezeManager::HideAllPhysicalObjects() {
  ForEachProp("HideAllPhysicalObjects", [](UnfreezeOnCollision& prop) { prop.Hide(); });
}

void UnfreezeManager::PopulateList() {
  // Emptied first, so a repeated call does not list a prop twice.
  UnfreezeRigidbodies.clear();
  // A disabled prop component is left out.
  for (UnfreezeOnCollision* prop : owner().GetComponentsInChildren<UnfreezeOnCollision>(false))
    if (prop->enabled()) UnfreezeRigidbodies.emplace_back(prop);
}

}  // namespace pc
