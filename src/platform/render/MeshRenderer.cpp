/*
 * Holds a mesh and its material slots, and computes the world box that visibility tests run on.
 * Waking adds the component to the shared render registry and destruction takes it out, so the
 * render pass can reach it in between.
 */
#include "platform/render/MeshRenderer.h"

#include <cmath>

#include "platform/core/SceneNode.h"
#include "platform/render/internal/RenderRegistry.h"

namespace pc {

MeshRenderer::MeshRenderer(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material)
    : mMesh(std::move(mesh)) {
  // A null material adds no slot, so the list stays empty instead of starting with a null entry.
  if (material) mMaterials.push_back(std::move(material));
}

MeshRenderer::~MeshRenderer() {
  RenderRegistry::Remove(*this);
}

void MeshRenderer::Awake() {
  RenderRegistry::Add(*this);
}

std::shared_ptr<Material> MeshRenderer::sharedMaterial() const {
  return mMaterials.empty() ? nullptr : mMaterials.front();
}

void MeshRenderer::SetSharedMaterial(std::shared_ptr<Material> material) {
  if (mMaterials.empty())
    mMaterials.push_back(std::move(material));
  else
    mMaterials.front() = std::move(material);
}

Bounds MeshRenderer::bounds() const {
  const SceneNode& n = node();
  const Vector3 position = n.position();
  if (!mMesh) return Bounds(position, Vector3::zero());
  const Quaternion rotation = n.rotation();
  const Vector3 scale = n.lossyScale();
  const Bounds& local = mMesh->bounds();
  // Centre goes through the full transform; the half-size becomes the sum of
  // the rotated, scaled half-axes, taken component-wise in absolute value.
  Vector3 center = position + rotation * Vector3::Scale(local.center, scale);
  Vector3 e = Vector3::Scale(local.extents, {std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
  Vector3 ax = rotation * Vector3(e.x, 0, 0);
  Vector3 ay = rotation * Vector3(0, e.y, 0);
  Vector3 az = rotation * Vector3(0, 0, e.z);
  // With half-axes of 1 m and a 45° turn about y, x becomes 0.707 + 0 + 0.707 = 1.414 and y stays
  // 1. The absolute values stop opposite signs from cancelling, which would shrink the box below
  // the mesh.
  Vector3 extents{std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
                  std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
                  std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z)};
  Bounds b;
  b.center = center;
  b.extents = extents;
  return b;
}

}  // namespace pc
