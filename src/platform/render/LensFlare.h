#pragma once

#include "platform/core/Component.h"
#include "platform/render/Color.h"

namespace pc {

// A glow drawn at its object's position; the police light bar flashes it by
// switching `brightness` between 0 and its lit value.
class LensFlare : public Component {
 public:
  ~LensFlare() override;

  float brightness = 1.0f;  // [Limit: >= 0] 0 draws nothing
  Color color = Color::white();
  // How fast the drawn glow follows a change of brightness or visibility. [Units: 1/s]
  float fadeSpeed = 3.0f;

  void Awake() override;

 private:
  friend class RenderSystem;
  friend class RenderRegistry;
  int mRegistryIndex = -1;
};

}  // namespace pc
