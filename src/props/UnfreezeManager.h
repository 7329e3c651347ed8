#pragma once

#include "platform/core/Component.h"

namespace pc {

// The driving scene's registry of physical props (cones, barrels, boxes), which can
// show or hide them all at once. The last one to wake is Instance.
//
// The props themselves are not in the city yet: ShowAllPhysicalObjects() is
// accepted and does nothing.
class UnfreezeManager : public Component {
 public:
  static inline Ref<UnfreezeManager> Instance;

  void Awake() override;

  // Shows every prop of the list, in order.
  void ShowAllPhysicalObjects();
};

}  // namespace pc
