/*
 * Decides whether a world-space box is in a camera's view and which camera counts as the main one.
 * Awake enters the camera in the shared registry and the destructor takes it out; main() scans
 * that registry in order. InView tests the layer mask, then six planes, then the optional
 * spherical distance, and stops at the first failure.
 */
#include "platform/render/Camera.h"

#include <cmath>

#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/math/Mathf.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/internal/RenderRegistry.h"

namespace pc {

namespace {

// Largest value of dot(n, p - origin) + offset over the box: below 0 means the
// whole box lies on the outer side of the plane.
float MaxOverBox(const Vector3& n, const Vector3& origin, float offset, const Bounds& b) {
  // Only the sign matters to InView, so n need not be unit length. With n = (0, 0, 1), origin 0,
  // offset -0.3, centre z -1 and extent z 0.5 the result is -0.8: outside.
  return Vector3::Dot(n, b.center - origin) + offset + std::fabs(n.x) * b.extents.x +
         std::fabs(n.y) * b.extents.y + std::fabs(n.z) * b.extents.z;
}

}  // namespace

Camera::~Camera() {
  RenderRegistry::Remove(*this);
}

void Camera::Awake() {
  RenderRegistry::Add(*this);
  RenderSystem::Ensure();
}

float Camera::CullDistanceFor(int layer) const {
  if (layer < 0 || layer >= Layers::kCount) return farClipPlane;
  float d = layerCullDistances[static_cast<size_t>(layer)];
  // With a far plane of 1000, a layer value of 200 gives 200, while 0 or 1500 gives 1000.
  return d > 0.0f && d < farClipPlane ? d : farClipPlane;
}

bool Camera::InView(const Bounds& box, int layer) const {
  if ((cullingMask & Layers::Bit(layer)) == 0) return false;
  const SceneNode& n = node();
  const Vector3 eye = n.position();
  const Quaternion rot = n.rotation();
  const Vector3 f = rot * Vector3::forward();
  const Vector3 r = rot * Vector3::right();
  const Vector3 u = rot * Vector3::up();
  const float tanV = std::tan(0.5f * fieldOfView * Mathf::Deg2Rad);
  const float tanH = tanV * aspect;
  const float layerDistance = CullDistanceFor(layer);
  // In spherical mode the plane stays at the far clip distance and the layer's own limit is tested
  // last.
  const float farPlane = layerCullSpherical ? farClipPlane : layerDistance;

  // Inner side of each plane is where dot(n, p - eye) + offset >= 0.
  if (MaxOverBox(f, eye, -nearClipPlane, box) < 0.0f) return false;
  if (MaxOverBox(-f, eye, farPlane, box) < 0.0f) return false;
  // A point at depth d is inside while its sideways offset is at most d * tanH; 60 degrees at 16:9
  // gives tanV 0.577 and tanH 1.026.
  if (MaxOverBox(f * tanH - r, eye, 0.0f, box) < 0.0f) return false;
  if (MaxOverBox(f * tanH + r, eye, 0.0f, box) < 0.0f) return false;
  if (MaxOverBox(f * tanV - u, eye, 0.0f, box) < 0.0f) return false;
  if (MaxOverBox(f * tanV + u, eye, 0.0f, box) < 0.0f) return false;
  if (layerCullSpherical && layerDistance < farClipPlane &&
      box.SqrDistance(eye) > layerDistance * layerDistance)
    return false;
  return true;
}

Camera* Camera::main() {
  Camera* first = nullptr;
  for (Camera* c : RenderRegistry::Get().cameras) {
    if (!c || !c->isActiveAndEnabled()) continue;
    if (c->owner().CompareTag("MainCamera")) return c;
    if (!first) first = c;
  }
  return first;
}

}  // namespace pc
