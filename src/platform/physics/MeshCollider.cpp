/*
 * Checks a new mesh in full before storing it, so a rejected one leaves the current vertices and
 * triangles untouched.
 */
#include "platform/physics/MeshCollider.h"

#include <string>

#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"

namespace pc {

bool MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles) {
  auto reject = [&](const std::string& why) {
    Log::Error("MeshCollider on '" + owner().name() + "': " + why + "; the mesh was not changed");
    return false;
  };
  // An empty list passes, since 0 % 3 is 0, and so clears the triangles.
  if (triangles.size() % 3 != 0)
    return reject("the triangle list has " + std::to_string(triangles.size()) +
                  " indices, not a multiple of 3");
  // With 4 vertices, indices 0 to 3 pass and 4 is refused.
  for (size_t i = 0; i < triangles.size(); ++i)
    if (triangles[i] < 0 || static_cast<size_t>(triangles[i]) >= vertices.size())
      return reject("triangle index " + std::to_string(triangles[i]) + " at " + std::to_string(i) +
                    " is outside the " + std::to_string(vertices.size()) + " vertices");
  for (size_t i = 0; i < vertices.size(); ++i)
    if (!vertices[i].IsFinite()) return reject("vertex " + std::to_string(i) + " is not a finite number");
  // Both lists were taken by value, so they can be moved in without another copy.
  mVertices = std::move(vertices);
  mTriangles = std::move(triangles);
  ShapeChanged();
  return true;
}

}  // namespace pc
