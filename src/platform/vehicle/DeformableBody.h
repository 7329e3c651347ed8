#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Component.h"
#include "platform/math/Vector3.h"

namespace pc {

// How hard the body dents. Distances in the body's local units (metres at scale 1).
struct DeformSettings {
  // Impacts slower than this leave no mark. [Units: m/s] [Limit: >= 0]
  float minImpactSpeed = 2.0f;
  // Vertices within this distance of a contact point move; the dent fades to
  // nothing at its edge. [Units: m] [Limit: > 0]
  float radius = 0.6f;
  // Depth of a dent at its centre per m/s of impact speed. [Units: m per m/s] [Limit: >= 0]
  float depthPerSpeed = 0.012f;
  // No vertex moves further than this from its undeformed place. [Units: m] [Limit: >= 0]
  float maxDisplacement = 0.35f;
};

// The car body's deformable mesh: a plain vertex array in the local space of
// this component's node, with its undeformed copy. Impacts dent it, a repair
// puts every vertex back. The renderer draws `vertices()` and re-uploads them
// when `version()` changes.
class DeformableBody : public Component {
 public:
  // Replaces the mesh; the given vertices become the undeformed shape.
  void SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles);
  // A closed box of `size` around `center`, each face cut into `cuts` x `cuts`
  // quads, so dents have vertices to move. [Limit: cuts >= 1]
  void SetBoxMesh(const Vector3& size, const Vector3& center = Vector3::zero(), int cuts = 6);

  const std::vector<Vector3>& vertices() const { return mVertices; }
  const std::vector<Vector3>& originalVertices() const { return mOriginal; }
  const std::vector<int>& triangles() const { return mTriangles; }

  // Dents the mesh around a world-space contact point, pushing vertices along
  // `worldDirection` (into the body) by an amount that grows with the impact
  // speed [Units: m/s]. Returns how many vertices moved.
  int Dent(const Vector3& worldPoint, const Vector3& worldDirection, float impactSpeed);
  // Every vertex back in its undeformed place.
  void Restore();

  bool deformed() const { return mDeformed; }
  // Largest distance of a vertex from its undeformed place. [Units: m]
  float maxDisplacement() const;
  // Bumped on every change of the vertices.
  uint32_t version() const { return mVersion; }

  DeformSettings& settings() { return mSettings; }
  const DeformSettings& settings() const { return mSettings; }

 private:
  std::vector<Vector3> mVertices;
  std::vector<Vector3> mOriginal;
  std::vector<int> mTriangles;
  DeformSettings mSettings;
  bool mDeformed = false;
  uint32_t mVersion = 0;
};

}  // namespace pc
