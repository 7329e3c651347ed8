#pragma once

#include <string>
#include <vector>

#include "platform/math/Vector3.h"

namespace pc::nav {

// Detour's 32-bit polygon ids hold salt, tile and polygon bits; the salt needs
// at least 10, leaving this many for tile and polygon numbers together.
constexpr int kTileAndPolyBits = 22;

// One tile as Detour's tile blob (a dtMeshHeader followed by its arrays), at
// its place (x, y) in the tile grid.
struct TileBlob {
  int x = 0;
  int y = 0;
  std::vector<unsigned char> bytes;
};

// A whole mesh as plain bytes: what the builder makes, the cache file stores
// and NavMesh hands to Detour.
struct NavMeshTiles {
  Vector3 origin;          // corner of tile (0, 0) [Units: m]
  float tileWidth = 0.0f;  // side of a tile [Units: m]
  int maxTiles = 0;        // room for this many tiles
  int maxPolys = 0;        // room for this many polygons per tile
  std::vector<TileBlob> tiles;
};

// Checks a tile blob from outside (the cache file) before Detour reads it:
// magic, version, that the blob is exactly as long as its header says, that
// every index points inside its array, the bounding volume tree stays in range,
// the tile's box is its square of `mesh`'s grid and its vertices lie in or near
// that square. Returns an empty text when the blob is sound, else what is wrong.
std::string CheckTileBlob(const TileBlob& tile, const NavMeshTiles& mesh);

}  // namespace pc::nav
