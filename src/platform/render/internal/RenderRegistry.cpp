/*
 * Keeps one pointer list per component type; a removal nulls its slot and raises a shared flag,
 * and the next Get() outside a walk compacts all four lists and renumbers what remains.
 */
#include "platform/render/internal/RenderRegistry.h"

#include <algorithm>

#include "platform/render/Camera.h"
#include "platform/render/LensFlare.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"

namespace pc {

namespace {

bool gHoles = false;
bool gWalking = false;

}  // namespace

// Adding during a walk can reallocate the vector, so walk by index, not by iterator.
void RenderRegistry::Add(MeshRenderer& r) {
  Add(Raw().renderers, r);
}
void RenderRegistry::Remove(MeshRenderer& r) {
  Remove(Raw().renderers, r);
}
void RenderRegistry::Add(Camera& c) {
  Add(Raw().cameras, c);
}
void RenderRegistry::Remove(Camera& c) {
  Remove(Raw().cameras, c);
}
void RenderRegistry::Add(ParticleSystem& p) {
  Add(Raw().particleSystems, p);
}
void RenderRegistry::Remove(ParticleSystem& p) {
  Remove(Raw().particleSystems, p);
}
void RenderRegistry::Add(LensFlare& f) {
  Add(Raw().lensFlares, f);
}
void RenderRegistry::Remove(LensFlare& f) {
  Remove(Raw().lensFlares, f);
}

RenderRegistry::Lists& RenderRegistry::Raw() {
  static Lists lists;
  return lists;
}

void RenderRegistry::MarkHoles() {
  gHoles = true;
}

void RenderRegistry::SetWalking(bool walking) {
  gWalking = walking;
}

RenderRegistry::Lists& RenderRegistry::Get() {
  Lists& lists = Raw();
  // Closing turns [A, null, C] into [A, C] and C's index from 2 into 1. During a walk the flag
  // stays set, so the first Get() afterwards does it.
  if (gHoles && !gWalking) {
    Close(lists.renderers);
    Close(lists.cameras);
    Close(lists.particleSystems);
    Close(lists.lensFlares);
    gHoles = false;
  }
  return lists;
}

}  // namespace pc
