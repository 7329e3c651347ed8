#pragma once

#include "platform/render/RenderFrame.h"

namespace pc {

// Where a frame goes after visibility has been decided: the window backend
// draws it with OpenGL, the headless one only counts it. Main thread only.
// Meshes and textures carry a version() so a backend can cache its uploads.
class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual void Draw(const RenderFrame& frame) = 0;
};

}  // namespace pc
