#pragma once

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/ui/UIImage.h"

namespace pc {

// The police light bar and siren of a player car. The last one to wake is
// Instance; the driving screen's siren button switches it through AlarmSet().
//
// The light bar and the siren sound are not in yet: AlarmSet() flips
// moop_enabled and shows or hides the siren icon it was handed, nothing more.
class policeSirens : public Component {
 public:
  static inline Ref<policeSirens> Instance;

  // Set per car: lights and siren switched on.
  bool moop_enabled = true;
  // The driving screen's siren icon, shown while the siren is on; the driving
  // scene's controller hands it to each player car it makes. Empty elsewhere.
  Ref<UIImage> sirenIcon;

  void Awake() override;

  // Whether the siren is switched on (traffic makes way for it).
  bool IsSirenOn() const { return moop_enabled; }

  // Switches lights and siren off and on together, with the siren icon.
  void AlarmSet();
};

}  // namespace pc
