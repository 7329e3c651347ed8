/*
 * Vets a serialized Detour tile before its bytes are used as a navigation mesh. The check copies
 * the header out first, settles its counts and its box against the grid of the mesh, and derives
 * from those counts where each array starts. Only once the computed length equals the blob's
 * length does it go through vertices, polygons, height detail and the bounding volume tree. Each
 * stage relies on the ones before it, so the order of the checks matters. The first failure ends
 * the check with its text.
 */
#include "platform/nav/internal/NavMeshTiles.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace pc::nav {
namespace {

// Detour lays a tile out as a header and then its arrays, each padded to 4 bytes.
int64_t Align4(int64_t size) {
  // Rounds up to a multiple of 4: 5 becomes 8, while 8 stays 8.
  return (size + 3) & ~int64_t{3};
}

template <class Test>
bool VerticesPass(const unsigned char* bytes, int64_t offset, int count, const Test& test) {
  for (int i = 0; i < count; ++i) {
    float v[3];
    std::memcpy(v, bytes + offset + int64_t{i} * static_cast<int64_t>(sizeof v), sizeof v);
    if (!test(v)) return false;  // NaN fails every comparison too
  }
  return true;
}

}  // namespace

std::string CheckTileBlob(const TileBlob& tile, const NavMeshTiles& mesh) {
  const unsigned char* bytes = tile.bytes.data();
  const int64_t size = static_cast<int64_t>(tile.bytes.size());
  dtMeshHeader h;
  if (size < Align4(sizeof h)) return "tile shorter than its header";
  // Structures are copied out rather than read in place, because a byte vector promises no
  // suitable alignment at an arbitrary offset.
  std::memcpy(&h, bytes, sizeof h);
  if (h.magic != DT_NAVMESH_MAGIC) return "tile magic is wrong";
  if (h.version != DT_NAVMESH_VERSION) return "tile version is wrong";
  if (h.x != tile.x || h.y != tile.y || h.layer != 0) return "tile header names another place in the grid";
  // Detail meshes must match polygons one to one, since the loop below uses one index for both.
  // With no off-mesh connections, their base is simply the polygon count.
  if (h.polyCount < 1 || h.polyCount > mesh.maxPolys || h.vertCount < 3 || h.maxLinkCount < 0 ||
      h.detailMeshCount != h.polyCount || h.detailVertCount < 0 || h.detailTriCount < 0 ||
      h.bvNodeCount < 0 || h.offMeshConCount != 0 || h.offMeshBase != h.polyCount)
    return "tile counts are out of range";
  // This must come before the box comparisons: NaN > slack is false, so a NaN corner would slip
  // through them.
  for (float v : {h.walkableHeight, h.walkableRadius, h.walkableClimb, h.bmin[0], h.bmin[1], h.bmin[2],
                  h.bmax[0], h.bmax[1], h.bmax[2], h.bvQuantFactor})
    if (!std::isfinite(v)) return "tile header holds a value that is not finite";
  // The builder gives each tile exactly its square of the grid; vertices keep to
  // it, with a tile's width of slack, so every coordinate Detour computes with
  // stays near the mesh.
  const float w = mesh.tileWidth;
  // For a 32 m tile the box may be off by 0.32 + 0.001 = 0.321 m, which absorbs float rounding far
  // from the origin.
  const float slack = 0.01f * w + 1e-3f;
  const float x0 = mesh.origin.x + static_cast<float>(h.x) * w;
  const float z0 = mesh.origin.z + static_cast<float>(h.y) * w;
  if (std::abs(h.bmin[0] - x0) > slack || std::abs(h.bmin[2] - z0) > slack ||
      std::abs(h.bmax[0] - (x0 + w)) > slack || std::abs(h.bmax[2] - (z0 + w)) > slack ||
      !(h.bmin[1] <= h.bmax[1]))
    return "tile box is not its square of the grid";
  auto nearTile = [&](const float* v) {
    return v[0] >= h.bmin[0] - w && v[0] <= h.bmax[0] + w && v[1] >= h.bmin[1] - w && v[1] <= h.bmax[1] + w &&
           v[2] >= h.bmin[2] - w && v[2] <= h.bmax[2] + w;
  };

  const int64_t headerSize = Align4(sizeof(dtMeshHeader));
  // The sums are done in 64 bits, so a count near the int limit cannot wrap round to a length that
  // happens to fit.
  const int64_t vertsSize = Align4(int64_t{sizeof(float)} * 3 * h.vertCount);
  const int64_t polysSize = Align4(int64_t{sizeof(dtPoly)} * h.polyCount);
  const int64_t linksSize = Align4(int64_t{sizeof(dtLink)} * h.maxLinkCount);
  const int64_t detailMeshesSize = Align4(int64_t{sizeof(dtPolyDetail)} * h.detailMeshCount);
  const int64_t detailVertsSize = Align4(int64_t{sizeof(float)} * 3 * h.detailVertCount);
  const int64_t detailTrisSize = Align4(int64_t{4} * h.detailTriCount);
  const int64_t bvTreeSize = Align4(int64_t{sizeof(dtBVNode)} * h.bvNodeCount);
  const int64_t vertsAt = headerSize;
  const int64_t polysAt = vertsAt + vertsSize;
  // Links lie between polygons and detail meshes. Nothing here reads them, so their size only
  // shifts what follows.
  const int64_t detailMeshesAt = polysAt + polysSize + linksSize;
  const int64_t detailVertsAt = detailMeshesAt + detailMeshesSize;
  const int64_t detailTrisAt = detailVertsAt + detailVertsSize;
  const int64_t bvTreeAt = detailTrisAt + detailTrisSize;
  if (bvTreeAt + bvTreeSize != size) return "tile length does not match its header";

  if (!VerticesPass(bytes, vertsAt, h.vertCount, nearTile) ||
      !VerticesPass(bytes, detailVertsAt, h.detailVertCount, nearTile))
    return "tile vertex lies outside its tile";

  for (int i = 0; i < h.polyCount; ++i) {
    dtPoly poly;
    std::memcpy(&poly, bytes + polysAt + int64_t{sizeof(dtPoly)} * i, sizeof poly);
    if (poly.getType() != DT_POLYTYPE_GROUND || poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON)
      return "tile polygon " + std::to_string(i) + " is malformed";
    for (int j = 0; j < poly.vertCount; ++j) {
      if (poly.verts[j] >= h.vertCount) return "tile polygon " + std::to_string(i) + " uses a missing vertex";
      // Neighbours count from 1, with 0 for none, so a value equal to polyCount still names the
      // last polygon. With DT_EXT_LINK set the value marks a tile border and is no index.
      const unsigned short neighbour = poly.neis[j];
      if (neighbour != 0 && (neighbour & DT_EXT_LINK) == 0 && neighbour > h.polyCount)
        return "tile polygon " + std::to_string(i) + " names a missing neighbour";
    }
    dtPolyDetail detail;
    std::memcpy(&detail, bytes + detailMeshesAt + int64_t{sizeof(dtPolyDetail)} * i, sizeof detail);
    // Detour walks a polygon's detail triangles for heights and edges and
    // assumes there is at least one.
    if (detail.triCount == 0 || int64_t{detail.vertBase} + detail.vertCount > h.detailVertCount ||
        int64_t{detail.triBase} + detail.triCount > h.detailTriCount)
      return "tile height detail " + std::to_string(i) + " is out of range";
    for (int t = 0; t < detail.triCount; ++t) {
      const unsigned char* tri = bytes + detailTrisAt + (int64_t{detail.triBase} + t) * 4;
      // Indices below poly.vertCount mean the polygon's own corners and later ones its extra
      // detail vertices: 4 corners and 2 extras allow 0 to 5. The fourth byte holds flags, not an
      // index.
      for (int k = 0; k < 3; ++k)
        if (tri[k] >= poly.vertCount + detail.vertCount)
          return "tile height detail " + std::to_string(i) + " uses a missing vertex";
    }
  }

  for (int i = 0; i < h.bvNodeCount; ++i) {
    dtBVNode node;
    std::memcpy(&node, bytes + bvTreeAt + int64_t{sizeof(dtBVNode)} * i, sizeof node);
    // A leaf holds a polygon index; a negative value is how far to jump ahead when the subtree is
    // skipped. Among 7 nodes, node 3 may hold -4, which lands on the end, but not -5.
    if (node.i >= 0 ? node.i >= h.polyCount : int64_t{i} - node.i > h.bvNodeCount)
      return "tile bounding volume tree is out of range";
  }
  return {};
}

}  // namespace pc::nav
