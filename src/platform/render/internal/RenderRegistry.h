#pragma once

#include <cstddef>
#include <vector>

namespace pc {

class Camera;
class MeshRenderer;
class ParticleSystem;
class LensFlare;

// The woken renderers, cameras, effects and flares, in the order they woke.
// Kept apart from the render system so that components register at Awake
// whether or not a camera (and so the system) exists yet. Removal leaves a
// hole that the next Lists() call closes, so destroying a whole scene stays
// linear; nothing closes holes while the render pass walks the lists.
// Main thread only.
class RenderRegistry {
 public:
  struct Lists {
    std::vector<MeshRenderer*> renderers;
    std::vector<Camera*> cameras;
    std::vector<ParticleSystem*> particleSystems;
    std::vector<LensFlare*> lensFlares;
  };

  static void Add(MeshRenderer& r);
  static void Remove(MeshRenderer& r);
  static void Add(Camera& c);
  static void Remove(Camera& c);
  static void Add(ParticleSystem& p);
  static void Remove(ParticleSystem& p);
  static void Add(LensFlare& f);
  static void Remove(LensFlare& f);

  // The lists without holes (unless a pass is walking them; then holes read null).
  static Lists& Get();
  // While set, Get() leaves holes in place so indices stay put.
  static void SetWalking(bool walking);

 private:
  static Lists& Raw();
  static void MarkHoles();

  template <class T>
  static void Add(std::vector<T*>& list, T& item) {
    if (item.mRegistryIndex >= 0) return;
    item.mRegistryIndex = static_cast<int>(list.size());
    list.push_back(&item);
  }
  template <class T>
  static void Remove(std::vector<T*>& list, T& item) {
    if (item.mRegistryIndex < 0) return;
    list[static_cast<size_t>(item.mRegistryIndex)] = nullptr;
    item.mRegistryIndex = -1;
    MarkHoles();
  }
  template <class T>
  static void Close(std::vector<T*>& list) {
    std::erase(list, nullptr);
    for (size_t i = 0; i < list.size(); ++i) list[i]->mRegistryIndex = static_cast<int>(i);
  }
};

}  // namespace pc
