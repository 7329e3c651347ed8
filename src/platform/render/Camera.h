#pragma once

#include <array>
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Layers.h"
#include "platform/render/Bounds.h"
#include "platform/render/Color.h"

namespace pc {

// A perspective view from its object's node, looking along the node's +z.
// Every enabled camera takes part in visibility; drawing goes by `depth`.
// Creating one creates the render system.
class Camera : public Component {
 public:
  ~Camera() override;

  float fieldOfView = 60.0f;     // [Units: degrees] vertical
  float nearClipPlane = 0.3f;    // [Units: m] [Limit: > 0]
  float farClipPlane = 1000.0f;  // [Units: m] [Limit: > nearClipPlane]
  float aspect = 16.0f / 9.0f;   // width / height; the window backend keeps it in step
  // Per-layer draw distance, by layer number; 0 means the far clip plane.
  // Distances beyond the far clip plane change nothing. [Units: m] [Limit: >= 0]
  std::array<float, Layers::kCount> layerCullDistances{};
  // False: a layer's distance is a plane at that depth along the view (like
  // the far plane). True: a sphere of that radius around the camera.
  bool layerCullSpherical = false;
  uint32_t cullingMask = Layers::kAll;  // layers this camera draws
  float depth = 0.0f;                   // lower draws first
  Color clearColor{0.19f, 0.30f, 0.47f, 0.0f};

  // Whether a world-space box on `layer` lies (at least partly) inside this
  // camera's view: the culling mask, the frustum, and the layer's cull distance.
  bool InView(const Bounds& worldBounds, int layer) const;
  // The distance at which `layer` stops drawing: its cull distance, or the far clip plane.
  float CullDistanceFor(int layer) const;

  // The first enabled camera tagged "MainCamera", else the first enabled
  // camera, else null.
  static Camera* main();

  void Awake() override;

 private:
  friend class RenderSystem;
  friend class RenderRegistry;
  int mRegistryIndex = -1;
};

}  // namespace pc
