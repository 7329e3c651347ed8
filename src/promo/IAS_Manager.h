#pragma once

#include "platform/core/Component.h"

namespace pc {

// The scene's cross-promotion manager: decides which of the publisher's other apps
// the banner buttons show. Each scene that uses it carries its own; the last one to
// wake is Instance.
//
// The promotion feed is not fetched yet: ResetMainBanners() is accepted and does
// nothing, so no banner shows.
class IAS_Manager : public Component {
 public:
  static inline Ref<IAS_Manager> Instance;

  void Awake() override;

  // Refills the main banner set with the next rotation.
  void ResetMainBanners();
};

}  // namespace pc
