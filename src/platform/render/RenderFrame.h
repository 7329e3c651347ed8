#pragma once

#include <vector>

namespace pc {

class Camera;
class MeshRenderer;
class ParticleSystem;
class LensFlare;
struct DebugDrawList;

// What one camera sees this frame.
struct CameraView {
  Camera* camera = nullptr;
  std::vector<MeshRenderer*> renderers;  // visible to this camera, in registration order
};

// One frame handed to the backend after visibility. Pointers are valid for
// the call only.
struct RenderFrame {
  long long frameNumber = 0;
  std::vector<CameraView> views;                 // enabled cameras, lowest depth first
  std::vector<ParticleSystem*> particleSystems;  // active, with live particles
  std::vector<LensFlare*> lensFlares;            // active and enabled, brightness > 0
  const DebugDrawList* debug = nullptr;
};

}  // namespace pc
