/*
 * Keeps the flare in the render registry from Awake until destruction.
 */
#include "platform/render/LensFlare.h"

#include "platform/render/internal/RenderRegistry.h"

namespace pc {

LensFlare::~LensFlare() {
  RenderRegistry::Remove(*this);
}

void LensFlare::Awake() {
  RenderRegistry::Add(*this);
}

}  // namespace pc
