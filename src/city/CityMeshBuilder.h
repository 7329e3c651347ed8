#pragma once

#include <vector>

#include "city/CityMap.h"
#include "platform/math/Vector3.h"
#include "platform/nav/NavMeshGeometry.h"
#include "platform/render/Mesh.h"

namespace pc {

// Turns the baked surfaces of a city into triangles: render meshes (submesh 0
// the surface, submesh 1 its painted markings), collider geometry (the surface
// only) and the drivable surface the navigation mesh is built from. All in world
// coordinates; triangles wind clockwise seen from the side they face. Meant for
// checked maps (MapLoader), and ends on any map: a marking line paints at most
// MapLimits::kMaxDashesPerLine dashes.
class CityMeshBuilder {
 public:
  // [Units: m] Markings float this far above their surface.
  static constexpr float kMarkingLift = 0.01f;

  // The surface with normals and uvs; submesh 1 (the markings) is empty when
  // the surface has none.
  static MeshData SurfaceMesh(const CitySurface& surface);
  // The surface's triangles without markings.
  static void SurfaceTriangles(const CitySurface& surface, std::vector<Vector3>& vertices,
                               std::vector<int>& triangles);
  // Every drivable surface of the map in one triangle soup.
  static NavMeshGeometry DrivableGeometry(const CityMap& map);

  // A wedge in the ramp's own space (origin at the middle of its low edge,
  // rising along +z): the slope, the back wall, both sides and the floor.
  static void RampTriangles(const CityRamp& ramp, std::vector<Vector3>& vertices,
                            std::vector<int>& triangles);
  static MeshData RampMesh(const CityRamp& ramp);
};

}  // namespace pc
