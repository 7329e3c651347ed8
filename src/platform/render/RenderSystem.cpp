/*
 * Runs the render pass: it sorts the live cameras into views, tests each registered renderer
 * against them, raises visibility changes, gathers particle systems and lens flares, and hands the
 * frame to the backend. The component lists come from the shared registry, and entries can be null
 * during the walk. The constructor publishes the instance through gSystem, which Ensure and Find
 * read.
 */
#include "platform/render/RenderSystem.h"

#include <algorithm>
#include <cassert>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/HeadlessRenderBackend.h"
#include "platform/render/LensFlare.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/internal/RenderRegistry.h"

namespace pc {

namespace {

RenderSystem* gSystem = nullptr;

// Woken, enabled, on an active object, and not on its way out.
bool Live(const Component& c) {
  return c.isActiveAndEnabled() && !c.owner().destroying();
}

}  // namespace

RenderSystem::RenderSystem() : mBackend(std::make_unique<HeadlessRenderBackend>()) {
  assert(!gSystem && "one render system per runtime");
  gSystem = this;
}

RenderSystem::~RenderSystem() {
  // Only the published instance clears the pointer, so destroying another one leaves it intact.
  if (gSystem == this) gSystem = nullptr;
}

RenderSystem& RenderSystem::Ensure() {
  if (gSystem) return *gSystem;
  // Stops a build with assertions enabled. With them compiled out, the code logs the error and
  // adds a system, whose constructor sets gSystem for later calls.
  assert(false && "the runtime registers its RenderSystem at start-up (AddEngineSystems)");
  Log::Error("Render: the runtime has no render system; registering one late");
  return Runtime::Get().AddSystem<RenderSystem>();
}

RenderSystem* RenderSystem::Find() {
  return gSystem;
}

void RenderSystem::SetBackend(std::unique_ptr<RenderBackend> backend) {
  // Null selects the headless backend, so mBackend is never empty and OnRender can call it
  // unchecked.
  mBackend = backend ? std::move(backend) : std::make_unique<HeadlessRenderBackend>();
}

const std::vector<MeshRenderer*>& RenderSystem::renderers() {
  return RenderRegistry::Get().renderers;
}
const std::vector<Camera*>& RenderSystem::cameras() {
  return RenderRegistry::Get().cameras;
}
const std::vector<ParticleSystem*>& RenderSystem::particleSystems() {
  return RenderRegistry::Get().particleSystems;
}
const std::vector<LensFlare*>& RenderSystem::lensFlares() {
  return RenderRegistry::Get().lensFlares;
}

void RenderSystem::Raise(MeshRenderer& renderer, bool visible) {
  // Set before the events go out, so a handler that reads isVisible() gets the new state.
  renderer.mVisible = visible;
  // Every component of the object hears it, enabled or not, as with collision events.
  for (Component* c : renderer.owner().GetComponents<Component>()) {
    if (visible)
      c->OnBecameVisible();
    else
      c->OnBecameInvisible();
  }
}

void RenderSystem::OnRender() {
  ++mPasses;
  RenderRegistry::Lists& lists = RenderRegistry::Get();  // holes closed here, not during the walk
  RenderRegistry::SetWalking(true);

  mFrame.frameNumber = Time::frameCount();
  mFrame.views.resize(0);
  for (Camera* c : lists.cameras)
    if (c && Live(*c)) mFrame.views.push_back({c, {}});
  // Stable, so cameras of equal depth keep their registry order. The views are fixed before any
  // event is raised; a camera woken by a handler gets its view in the next pass.
  std::stable_sort(mFrame.views.begin(), mFrame.views.end(), [](const CameraView& a, const CameraView& b) {
    return a.camera->depth < b.camera->depth;
  });

  // By index: an event handler may wake new renderers, which are appended and
  // decided in this same walk.
  for (size_t i = 0; i < lists.renderers.size(); ++i) {
    MeshRenderer* r = lists.renderers[i];
    if (!r) continue;
    // A renderer without a mesh or no longer live keeps this false, so one that was visible goes
    // through the same change handling below as one that left the view.
    bool visible = false;
    if (r->mesh() && Live(*r)) {
      // The box is computed once and tested against each view, so one renderer can land in several
      // views but raises at most one event per pass.
      const Bounds box = r->bounds();
      const int layer = r->owner().layer();
      for (CameraView& view : mFrame.views)
        if (view.camera->InView(box, layer)) {
          view.renderers.push_back(r);
          visible = true;
        }
    }
    if (visible == r->mVisible) continue;
    if (r->owner().destroying())
      r->mVisible = false;
    else
      Raise(*r, visible);
  }

  // Gathered after the visibility walk, so particles emitted by an OnBecameVisible handler are in
  // this frame. There is no per-camera test here.
  mFrame.particleSystems.clear();
  for (ParticleSystem* p : lists.particleSystems)
    if (p && p->particleCount() > 0 && p->owner().activeInHierarchy() && !p->owner().destroying())
      mFrame.particleSystems.push_back(p);
  mFrame.lensFlares.clear();
  for (LensFlare* f : lists.lensFlares)
    if (f && Live(*f) && f->brightness > 0.0f) mFrame.lensFlares.push_back(f);
  mFrame.debug = &mDebug;

  RenderRegistry::SetWalking(false);
  mBackend->Draw(mFrame);
  // Pruning follows the draw, so the backend receives the debug list before expired entries are
  // dropped.
  mDebug.Prune(Time::time());
}

}  // namespace pc
