#pragma once

#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/render/Bounds.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace pc {

// Draws a mesh with one material per submesh slot at its object's node. Its
// enable switch is the component's SetEnabled. The render pass decides once
// per frame whether any enabled camera sees it and raises OnBecameVisible /
// OnBecameInvisible on every component of its object when that changes.
class MeshRenderer : public Component {
 public:
  MeshRenderer() = default;
  explicit MeshRenderer(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material = nullptr);
  ~MeshRenderer() override;

  const std::shared_ptr<Mesh>& mesh() const { return mMesh; }
  void SetMesh(std::shared_ptr<Mesh> mesh) { mMesh = std::move(mesh); }

  // Materials in slot order, shared: no copy is made on reading or writing.
  const std::vector<std::shared_ptr<Material>>& materials() const { return mMaterials; }
  void SetMaterials(std::vector<std::shared_ptr<Material>> materials) { mMaterials = std::move(materials); }
  // Slot 0, or null without materials.
  std::shared_ptr<Material> sharedMaterial() const;
  // Sets slot 0 (adding it when there is none); the other slots stay.
  void SetSharedMaterial(std::shared_ptr<Material> material);

  bool castShadows = true;
  bool receiveShadows = true;

  // The mesh's box carried through the node's world position, rotation and
  // scale (an enclosing box, exact for unrotated nodes). Without a mesh: an
  // empty box at the node's position. [Units: m]
  Bounds bounds() const;

  // Seen by at least one enabled camera in the last render pass. False until
  // the first pass after it woke, once disabled or deactivated, and always
  // without a mesh.
  bool isVisible() const { return mVisible; }

  void Awake() override;

 private:
  friend class RenderSystem;
  friend class RenderRegistry;
  std::shared_ptr<Mesh> mMesh;
  std::vector<std::shared_ptr<Material>> mMaterials;
  bool mVisible = false;
  int mRegistryIndex = -1;
};

}  // namespace pc
