#pragma once

#include <vector>

#include "platform/physics/Collider.h"

namespace pc {

// A triangle mesh for static city geometry (roads, buildings). Vertices are in
// the object's local space; `triangles` holds three vertex indices per
// triangle. Casts hit both faces. A mesh collider never moves with a rigid
// body: it stays static geometry even under one.
class MeshCollider : public Collider {
 public:
  MeshCollider() : Collider(ColliderShape::Mesh) {}

  // Returns false, logs an error and keeps the previous mesh when the index list
  // is not a multiple of three, refers past the vertices, or a vertex is not finite.
  bool SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles);
  const std::vector<Vector3>& vertices() const { return mVertices; }
  const std::vector<int>& triangles() const { return mTriangles; }
  int triangleCount() const { return static_cast<int>(mTriangles.size() / 3); }

 private:
  std::vector<Vector3> mVertices;
  std::vector<int> mTriangles;
};

}  // namespace pc
