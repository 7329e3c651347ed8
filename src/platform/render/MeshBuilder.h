#pragma once

#include <memory>

#include "platform/math/Vector3.h"
#include "platform/render/Mesh.h"

namespace pc {

enum class Axis { X, Y, Z };

// Simple shapes for content code, centred on the local origin, with normals
// and uvs, one submesh each. Sizes in metres.
class MeshBuilder {
 public:
  // A box of the given full size; 24 vertices so each face has flat normals.
  static std::shared_ptr<Mesh> Box(const Vector3& size = Vector3::one());
  // A single rectangle in the x-y plane facing -z (toward a camera looking along +z).
  static std::shared_ptr<Mesh> Quad(float width = 1.0f, float height = 1.0f);
  // A flat grid in the x-z plane facing +y. [Limit: segments >= 1]
  static std::shared_ptr<Mesh> Plane(float width = 10.0f, float depth = 10.0f, int segments = 1);
  // A capped cylinder along `axis` (Axis::X for a wheel on its axle). [Limit: segments >= 3]
  static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 16,
                                        Axis axis = Axis::Y);
  // A UV sphere. [Limit: segments >= 3, rings >= 2]
  static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 16, int rings = 8);
};

}  // namespace pc
