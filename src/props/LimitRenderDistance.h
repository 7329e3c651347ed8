#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace pc {

class Camera;

// One layer's own draw distance.
struct LayerRenderLimitData {
  // The name of a render layer (see platform/core/Layers).
  std::string LayerName;
  // [Units: m] [Limit: >= 0] 0 or beyond the camera's far plane: no limit.
  float RenderDistance = 200.0f;
};

// Gives chosen layers of the camera on its object their own draw distance,
// once, when it wakes. Layers not listed draw to the far plane; a later entry
// for a layer replaces an earlier one; an entry whose name is no layer is
// logged and skipped. Without a camera on its object it logs an error and
// changes nothing.
class LimitRenderDistance : public Component {
 public:
  Ref<Camera> SelfCamera;
  std::vector<LayerRenderLimitData> RenderLimitData;

  void Awake() override;
};

}  // namespace pc
