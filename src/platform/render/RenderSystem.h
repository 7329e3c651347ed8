#pragma once

#include <memory>
#include <vector>

#include "platform/core/Engine.h"  // Runtime.h alone does not compile: SceneLoad needs Scene complete
#include "platform/render/DebugDraw.h"
#include "platform/render/RenderBackend.h"
#include "platform/render/RenderFrame.h"

namespace pc {

class Camera;
class MeshRenderer;
class ParticleSystem;
class LensFlare;

// Frame step 7, render. For every woken renderer it decides whether any enabled
// camera sees it (culling mask, frustum, the camera's cull distance for the
// renderer's layer) and raises OnBecameVisible / OnBecameInvisible on all
// components of the renderer's object, enabled or not, once per change. A
// disabled or deactivated renderer becomes invisible; a newly woken or
// enabled one is decided in the next pass. A renderer whose object is being
// destroyed turns invisible without events. Then the frame goes to the
// backend (headless unless one is set) and spent debug primitives are dropped.
//
// Registered at start-up (AddEngineSystems); cameras find it through Ensure().
class RenderSystem : public EngineSystem {
 public:
  RenderSystem();
  ~RenderSystem() override;

  // The runtime's render system. Needs a runtime that registered one.
  static RenderSystem& Ensure();
  // The runtime's render system, or null when there is none yet.
  static RenderSystem* Find();

  void OnRender() override;

  void SetBackend(std::unique_ptr<RenderBackend> backend);
  RenderBackend& backend() { return *mBackend; }
  long long passCount() const { return mPasses; }

  // Everything woken and not yet destroyed, in the order it woke.
  static const std::vector<MeshRenderer*>& renderers();
  static const std::vector<Camera*>& cameras();
  static const std::vector<ParticleSystem*>& particleSystems();
  static const std::vector<LensFlare*>& lensFlares();

  DebugDrawList& debugDraw() { return mDebug; }

 private:
  void Raise(MeshRenderer& renderer, bool visible);

  std::unique_ptr<RenderBackend> mBackend;
  RenderFrame mFrame;
  DebugDrawList mDebug;
  long long mPasses = 0;
};

}  // namespace pc
