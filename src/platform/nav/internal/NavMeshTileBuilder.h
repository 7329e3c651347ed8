#pragma once

#include <string>
#include <vector>

#include "platform/math/Vector3.h"
#include "platform/nav/NavMeshBuildSettings.h"
#include "platform/nav/internal/NavMeshTiles.h"

namespace pc::nav {

// Voxelises the drivable surface with Recast, tile by tile, into Detour tile
// blobs. Tiles without drivable polygons are left out. Returns an empty text on
// success, else a one-line error (out is then unspecified).
std::string BuildNavMeshTiles(const std::vector<Vector3>& vertices, const std::vector<int>& triangles,
                              const NavMeshBuildSettings& settings, NavMeshTiles& out);

}  // namespace pc::nav
