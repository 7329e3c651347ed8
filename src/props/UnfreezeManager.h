#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace pc {

class UnfreezeOnCollision;

// The driving scene's registry of physical props (cones, barrels, crates),
// which shows or hides them all at once; the scene's controller shows them at
// the start of the drive. The last one to wake is Instance.
class UnfreezeManager : public Component {
 public:
  static inline Ref<UnfreezeManager> Instance;

  // Every prop of the scene. An empty entry is skipped with a log line.
  std::vector<Ref<UnfreezeOnCollision>> UnfreezeRigidbodies;

  void Awake() override;
  void OnDestroy() override;

  // Show() on every prop of the list, in order.
  void ShowAllPhysicalObjects();
  // Hide() on every prop of the list, in order.
  void HideAllPhysicalObjects();
  // UnfreezeRigidbodies = every active prop on this object and its descendants,
  // in hierarchy order (for building the scene).
  void PopulateList();

 private:
  template <class Op>
  void ForEachProp(const char* operation, Op op);
};

}  // namespace pc
