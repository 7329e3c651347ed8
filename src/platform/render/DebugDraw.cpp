/*
 * Records timed debug primitives into the list reached through the render system. The recording
 * calls ask Target() for that list and do nothing when it returns null. Each entry is stamped with
 * an expiry time, which Prune later compares with the current time.
 */
#include "platform/render/DebugDraw.h"

#include <algorithm>

#include "platform/core/Time.h"
#include "platform/render/RenderSystem.h"

namespace pc {

namespace {

bool gEnabled = true;

DebugDrawList* Target() {
  if (!gEnabled) return nullptr;
  RenderSystem* rs = RenderSystem::Find();
  return rs ? &rs->debugDraw() : nullptr;
}

double ExpiryFor(float duration) {
  // A negative duration counts as 0; recording at time 10 with duration 2 expires at 12.
  return Time::time() + std::max(duration, 0.0f);
}

template <class T>
void DropSpent(std::vector<T>& items, double now) {
  // The comparison includes equality, so a zero-duration entry goes even at the time it was
  // recorded. Pruning must therefore follow drawing.
  std::erase_if(items, [now](const T& item) { return item.expiresAt <= now; });
}

}  // namespace

void DebugDrawList::Clear() {
  lines.clear();
  spheres.clear();
  texts.clear();
}

void DebugDrawList::Prune(double now) {
  DropSpent(lines, now);
  DropSpent(spheres, now);
  DropSpent(texts, now);
}

void DebugDraw::Line(const Vector3& from, const Vector3& to, const Color& color, float duration) {
  if (DebugDrawList* list = Target()) list->lines.push_back({from, to, color, ExpiryFor(duration)});
}

void DebugDraw::Ray(const Vector3& from, const Vector3& direction, const Color& color, float duration) {
  // The length of `direction` is the length of the line; it is not normalised.
  Line(from, from + direction, color, duration);
}

void DebugDraw::Sphere(const Vector3& center, float radius, const Color& color, float duration) {
  if (DebugDrawList* list = Target()) list->spheres.push_back({center, radius, color, ExpiryFor(duration)});
}

void DebugDraw::Text3D(const Vector3& position, std::string text, const Color& color, float duration) {
  if (DebugDrawList* list = Target())
    list->texts.push_back({position, std::move(text), color, ExpiryFor(duration)});
}

void DebugDraw::SetEnabled(bool enabled) {
  // Entries already recorded stay in the list.
  gEnabled = enabled;
}

bool DebugDraw::enabled() {
  return gEnabled;
}

const DebugDrawList* DebugDraw::current() {
  RenderSystem* rs = RenderSystem::Find();
  return rs ? &rs->debugDraw() : nullptr;
}

}  // namespace pc
