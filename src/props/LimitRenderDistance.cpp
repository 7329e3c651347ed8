/*
 * Turns a list of layer names and distances into the per-layer array a camera culls by, in one
 * pass at wake.
 */
#include "props/LimitRenderDistance.h"

#include <array>

#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Camera.h"

namespace pc {

void LimitRenderDistance::Awake() {
  SelfCamera = Ref<Camera>(GetComponent<Camera>());
  if (!SelfCamera) {
    Log::Error("LimitRenderDistance was not attached to a camera! (object \"" + owner().name() + "\")");
    return;
  }
  // The braces zero every element, and 0 leaves a layer without a limit of its own.
  std::array<float, Layers::kCount> distances{};
  for (const LayerRenderLimitData& entry : RenderLimitData) {
    const int layer = Layers::NameToLayer(entry.LayerName);
    // Keeps the index used below inside the array's kCount elements.
    if (layer < 0 || layer >= Layers::kCount) {
      Log::Warning("LimitRenderDistance on \"" + owner().name() + "\": no layer is named \"" +
                   entry.LayerName + "\"; its draw distance is skipped");
      continue;
    }
    distances[static_cast<size_t>(layer)] = entry.RenderDistance;
  }
  SelfCamera->layerCullDistances = distances;
}

}  // namespace pc
