/*
 * Turns a triangle soup into packed Detour tiles. The input is checked, triangles are marked by
 * slope, and a grid of square tiles is laid over their bounds; each triangle is handed to the
 * tiles it can influence. Worker threads then run the Recast steps tile by tile, sharing the input
 * read-only and writing only to the jobs they claimed. After the join the jobs are gathered in
 * grid order, so neither the mesh nor the reported error depends on thread timing. Errors travel
 * as text, empty meaning success.
 */
#include "platform/nav/internal/NavMeshTileBuilder.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>

namespace pc::nav {
namespace {

// These deleters let unique_ptr free Recast objects with Recast's own functions, so each early
// return in BuildTile releases what was allocated so far.
struct HeightfieldFree {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactHeightfieldFree {
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourSetFree {
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshFree {
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct PolyMeshDetailFree {
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

// Tiles beyond this are a mistake in the settings or a runaway vertex, not a city.
constexpr long long kMaxGridTiles = 1 << 20;
// Parallel tile builds stop helping beyond this on the machines we ship to.
constexpr unsigned kMaxThreads = 8;

bool Finite(float v) {
  return std::isfinite(v);
}

std::string Describe(const Vector3& v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// Returns the first problem found, or an empty text. Finiteness is tested along with the limits
// because infinity would pass a plain `> 0`.
std::string CheckSettings(const NavMeshBuildSettings& s) {
  auto positive = [](float v) { return Finite(v) && v > 0.0f; };
  auto nonNegative = [](float v) { return Finite(v) && v >= 0.0f; };
  if (!positive(s.cellSize)) return "cellSize must be finite and > 0";
  if (!positive(s.cellHeight)) return "cellHeight must be finite and > 0";
  if (!nonNegative(s.agentRadius)) return "agentRadius must be finite and >= 0";
  if (!positive(s.agentHeight)) return "agentHeight must be finite and > 0";
  if (!nonNegative(s.agentMaxClimb)) return "agentMaxClimb must be finite and >= 0";
  if (!(Finite(s.agentMaxSlope) && s.agentMaxSlope >= 0.0f && s.agentMaxSlope < 90.0f))
    return "agentMaxSlope must lie in [0, 90) degrees";
  if (!nonNegative(s.regionMinSize) || s.regionMinSize > 1000.0f)
    return "regionMinSize must lie in [0, 1000] cells";
  if (!nonNegative(s.regionMergeSize) || s.regionMergeSize > 1000.0f)
    return "regionMergeSize must lie in [0, 1000] cells";
  if (!nonNegative(s.edgeMaxLength)) return "edgeMaxLength must be finite and >= 0";
  if (!nonNegative(s.edgeMaxError)) return "edgeMaxError must be finite and >= 0";
  if (!nonNegative(s.detailSampleDistance)) return "detailSampleDistance must be finite and >= 0";
  if (!nonNegative(s.detailSampleMaxError)) return "detailSampleMaxError must be finite and >= 0";
  if (s.tileSize < 16 || s.tileSize > 1024) return "tileSize must lie in [16, 1024] cells";
  if (s.maxBuildThreads < 0) return "maxBuildThreads must be >= 0";
  // Recast needs a few voxels of clearance and keeps spans below 2^13 cell heights.
  if (s.agentHeight / s.cellHeight < 3.0f) return "agentHeight must be at least 3 cellHeight";
  if (s.agentRadius / s.cellSize > 255.0f || s.agentHeight / s.cellHeight > 255.0f ||
      s.agentMaxClimb / s.cellHeight > 255.0f)
    return "agent sizes must be at most 255 cells";
  return {};
}

std::string CheckGeometry(const std::vector<Vector3>& vertices, const std::vector<int>& triangles) {
  if (vertices.empty() || triangles.empty()) return "navmesh input is empty (no vertices or no triangles)";
  if (triangles.size() % 3 != 0)
    return "navmesh input has " + std::to_string(triangles.size()) + " triangle indices, not a multiple of 3";
  // Later code computes index * 3 + k in int, so the vertex count is held to a third of the int
  // range.
  if (vertices.size() > static_cast<size_t>(std::numeric_limits<int>::max() / 3) ||
      triangles.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return "navmesh input is too large";
  for (size_t i = 0; i < vertices.size(); ++i)
    if (!vertices[i].IsFinite())
      return "navmesh input vertex " + std::to_string(i) + " is not finite " + Describe(vertices[i]);
  const int count = static_cast<int>(vertices.size());
  for (size_t i = 0; i < triangles.size(); ++i)
    if (triangles[i] < 0 || triangles[i] >= count)
      return "navmesh input triangle " + std::to_string(i / 3) + " uses vertex " +
             std::to_string(triangles[i]) + " of " + std::to_string(count);
  return {};
}

// Rounds up to whole cells, with a small tolerance so float noise in an exact multiple does not
// add a cell: 1.2 m at 0.4 m gives 3, 1.3 m gives 4.
int CeilCells(float value, float cell) {
  return static_cast<int>(std::ceil(value / cell - 1e-4f));
}
int FloorCells(float value, float cell) {
  return static_cast<int>(std::floor(value / cell + 1e-4f));
}

// Smallest number of bits that can number `count` items: 1 gives 0, 5 gives 3, 8 gives 3 and 9
// gives 4.
int BitsFor(long long count) {
  int bits = 0;
  while ((1LL << bits) < count) ++bits;
  return bits;
}

// The whole build's shared, read-only input.
struct BuildInput {
  std::vector<float> vertices;  // x, y, z per vertex
  const std::vector<int>* triangles = nullptr;
  std::vector<unsigned char> areas;  // per triangle: RC_WALKABLE_AREA or RC_NULL_AREA
  rcConfig config{};                 // per-tile config; bmin/bmax filled per tile
  float boundsMin[3] = {};
  float boundsMax[3] = {};
  float tileWorld = 0.0f;
  const NavMeshBuildSettings* settings = nullptr;
};

// Work and result of one grid cell, filled by a single worker; y counts along world z. An `empty`
// job without an error simply has nothing to drive on.
struct TileJob {
  int x = 0;
  int y = 0;
  std::vector<int> triangles;  // indices into the input's triangles
  TileBlob blob;
  bool empty = true;
  std::string error;
};

// One tile of the classic Recast pipeline: rasterise, filter, erode by the car's
// radius, partition into regions, trace contours, polygonise, add height detail.
void BuildTile(const BuildInput& in, rcContext& ctx, TileJob& job) {
  const NavMeshBuildSettings& s = *in.settings;
  rcConfig cfg = in.config;
  // The tile is built with a margin so that erosion and regions near a seam see the surface beyond
  // it. With the defaults the margin is 6 cells, 2.4 m: tile (1, 0) covers x from 48.8 to 104.8 m
  // past boundsMin, 140 cells of 0.4 m.
  const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
  cfg.bmin[0] = in.boundsMin[0] + static_cast<float>(job.x) * in.tileWorld - border;
  // Height bounds are those of the whole input, so voxel heights count from the same level in
  // neighbouring tiles and their edges can match up.
  cfg.bmin[1] = in.boundsMin[1];
  cfg.bmin[2] = in.boundsMin[2] + static_cast<float>(job.y) * in.tileWorld - border;
  cfg.bmax[0] = in.boundsMin[0] + static_cast<float>(job.x + 1) * in.tileWorld + border;
  cfg.bmax[1] = in.boundsMax[1];
  cfg.bmax[2] = in.boundsMin[2] + static_cast<float>(job.y + 1) * in.tileWorld + border;
  auto fail = [&](const char* step) {
    job.error = std::string("Recast failed to ") + step + " in tile (" + std::to_string(job.x) + ", " +
                std::to_string(job.y) + ")";
  };

  // Steep triangles go in too: not drivable themselves, they still take away
  // clearance above the road and stand as walls beside it.
  bool drivable = false;
  std::vector<int> tris;
  std::vector<unsigned char> areas;
  tris.reserve(job.triangles.size() * 3);
  areas.reserve(job.triangles.size());
  for (int t : job.triangles) {
    for (int k = 0; k < 3; ++k) tris.push_back((*in.triangles)[t * 3 + k]);
    areas.push_back(in.areas[t]);
    drivable = drivable || in.areas[t] != RC_NULL_AREA;
  }
  // Nothing here can carry a car, so the tile stays empty without error and the costly steps are
  // skipped.
  if (!drivable) return;

  std::unique_ptr<rcHeightfield, HeightfieldFree> solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return fail("create the heightfield");
  if (!rcRasterizeTriangles(&ctx, in.vertices.data(), static_cast<int>(in.vertices.size() / 3), tris.data(),
                            areas.data(), static_cast<int>(areas.size()), *solid, cfg.walkableClimb))
    return fail("rasterise the surface");
  // No ledge filter: the input is the drivable surface alone, so its rim is an
  // edge of the mesh already and the erosion below keeps the car off it.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  // Runs after the obstacle filter, which can mark spans walkable again, so that those are tested
  // for clearance too.
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  std::unique_ptr<rcCompactHeightfield, CompactHeightfieldFree> compact(rcAllocCompactHeightfield());
  if (!compact || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact))
    return fail("compact the heightfield");
  solid.reset();
  // Erosion must come before the distance field and the regions, which are computed from the cells
  // still walkable.
  if (cfg.walkableRadius > 0 && !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *compact))
    return fail("erode by the agent radius");
  if (!rcBuildDistanceField(&ctx, *compact)) return fail("build the distance field");
  // borderSize keeps the margin cells out of the regions, so no polygons arise there and adjacent
  // tiles do not overlap.
  if (!rcBuildRegions(&ctx, *compact, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
    return fail("build regions");

  std::unique_ptr<rcContourSet, ContourSetFree> contours(rcAllocContourSet());
  if (!contours || !rcBuildContours(&ctx, *compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
    return fail("trace contours");
  // Normal when erosion has eaten the whole surface, as with a strip under about 2.4 m wide at the
  // default radius of 1.2 m.
  if (contours->nconts == 0) return;

  std::unique_ptr<rcPolyMesh, PolyMeshFree> polys(rcAllocPolyMesh());
  if (!polys || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *polys)) return fail("build polygons");
  std::unique_ptr<rcPolyMeshDetail, PolyMeshDetailFree> detail(rcAllocPolyMeshDetail());
  if (!detail ||
      !rcBuildPolyMeshDetail(&ctx, *polys, *compact, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail))
    return fail("build the height detail");
  if (polys->npolys == 0) return;
  // Recast and Detour use 16-bit vertex indices within a tile, with 0xffff as the mark for an
  // unused one.
  if (polys->nverts >= 0xffff) return fail("keep the tile below 65535 vertices (lower tileSize)");

  // Every polygon is plain road: area 0 (cost 1), flag 1 so the default filter passes it.
  std::vector<unsigned short> flags(static_cast<size_t>(polys->npolys), 1);
  for (int i = 0; i < polys->npolys; ++i) polys->areas[i] = 0;

  dtNavMeshCreateParams params{};
  params.verts = polys->verts;
  params.vertCount = polys->nverts;
  params.polys = polys->polys;
  params.polyAreas = polys->areas;
  params.polyFlags = flags.data();
  params.polyCount = polys->npolys;
  params.nvp = polys->nvp;
  params.detailMeshes = detail->meshes;
  params.detailVerts = detail->verts;
  params.detailVertsCount = detail->nverts;
  params.detailTris = detail->tris;
  params.detailTriCount = detail->ntris;
  params.walkableHeight = s.agentHeight;
  params.walkableRadius = s.agentRadius;
  params.walkableClimb = s.agentMaxClimb;
  params.tileX = job.x;
  params.tileY = job.y;
  params.tileLayer = 0;
  // These bounds come from the polygon mesh, not cfg: the contour step has already taken the
  // margin off them, so they are those of the bare tile.
  rcVcopy(params.bmin, polys->bmin);
  rcVcopy(params.bmax, polys->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;

  unsigned char* data = nullptr;
  int dataSize = 0;
  if (!dtCreateNavMeshData(&params, &data, &dataSize)) return fail("pack the tile for Detour");
  job.blob.x = job.x;
  job.blob.y = job.y;
  job.blob.bytes.assign(data, data + dataSize);
  dtFree(data);
  job.empty = false;
}

}  // namespace

// Returns an empty text on success, else the reason. An error before the tiles are gathered leaves
// `out` as it was; a later one leaves it reset or partly filled, so use it only on success.
std::string BuildNavMeshTiles(const std::vector<Vector3>& vertices, const std::vector<int>& triangles,
                              const NavMeshBuildSettings& settings, NavMeshTiles& out) {
  if (std::string error = CheckGeometry(vertices, triangles); !error.empty()) return error;
  if (std::string error = CheckSettings(settings); !error.empty()) return "navmesh settings: " + error;

  BuildInput in;
  in.settings = &settings;
  in.triangles = &triangles;
  in.vertices.reserve(vertices.size() * 3);
  for (const Vector3& v : vertices) in.vertices.insert(in.vertices.end(), {v.x, v.y, v.z});
  const int vertexCount = static_cast<int>(vertices.size());
  const int triangleCount = static_cast<int>(triangles.size() / 3);

  // Bounds of what the triangles use; stray unused vertices do not widen the grid.
  for (int k = 0; k < 3; ++k) {
    in.boundsMin[k] = std::numeric_limits<float>::max();
    in.boundsMax[k] = std::numeric_limits<float>::lowest();
  }
  for (int index : triangles)
    for (int k = 0; k < 3; ++k) {
      in.boundsMin[k] = std::min(in.boundsMin[k], in.vertices[index * 3 + k]);
      in.boundsMax[k] = std::max(in.boundsMax[k], in.vertices[index * 3 + k]);
    }
  if ((in.boundsMax[1] - in.boundsMin[1]) / settings.cellHeight > static_cast<float>(RC_SPAN_MAX_HEIGHT))
    return "navmesh input spans " + std::to_string(in.boundsMax[1] - in.boundsMin[1]) +
           " m in height, more than Recast can voxelise at this cellHeight";

  rcContext ctx(false);
  // rcMarkWalkableTriangles sets the walkable ones and leaves the rest alone, so all must start as
  // RC_NULL_AREA.
  in.areas.assign(static_cast<size_t>(triangleCount), RC_NULL_AREA);
  rcMarkWalkableTriangles(&ctx, settings.agentMaxSlope, in.vertices.data(), vertexCount, triangles.data(),
                          triangleCount, in.areas.data());

  rcConfig& cfg = in.config;
  cfg.cs = settings.cellSize;
  cfg.ch = settings.cellHeight;
  cfg.walkableSlopeAngle = settings.agentMaxSlope;
  // Clearance and radius round up while the climb rounds down, so rounding errs towards the
  // stricter value. The defaults give 10 cells of height, 2 of climb and 3 of radius.
  cfg.walkableHeight = CeilCells(settings.agentHeight, cfg.ch);
  cfg.walkableClimb = FloorCells(settings.agentMaxClimb, cfg.ch);
  cfg.walkableRadius = CeilCells(settings.agentRadius, cfg.cs);
  // 12 m at 0.4 m gives 30 cells. A length under one cell truncates to 0, which leaves edges
  // unsplit.
  cfg.maxEdgeLen = static_cast<int>(settings.edgeMaxLength / cfg.cs);
  cfg.maxSimplificationError = settings.edgeMaxError;
  cfg.minRegionArea = static_cast<int>(settings.regionMinSize * settings.regionMinSize);
  cfg.mergeRegionArea = static_cast<int>(settings.regionMergeSize * settings.regionMergeSize);
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.tileSize = settings.tileSize;
  // Three cells more than the erosion reaches, so its effect at the margin's outer rim stays clear
  // of the tile itself. The defaults give 3 + 3 = 6, and a grid of 128 + 12 = 140 cells a side.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.tileSize + cfg.borderSize * 2;
  cfg.detailSampleDist = settings.detailSampleDistance < 0.9f ? 0.0f : cfg.cs * settings.detailSampleDistance;
  cfg.detailSampleMaxError = cfg.ch * settings.detailSampleMaxError;

  in.tileWorld = static_cast<float>(settings.tileSize) * settings.cellSize;
  const double spanX = static_cast<double>(in.boundsMax[0]) - in.boundsMin[0];
  const double spanZ = static_cast<double>(in.boundsMax[2]) - in.boundsMin[2];
  // A 300 m span over 51.2 m tiles is 5.86, so 6 tiles; a span of 0 still gets one.
  const long long gridW = std::max(1LL, static_cast<long long>(std::ceil(spanX / in.tileWorld)));
  const long long gridH = std::max(1LL, static_cast<long long>(std::ceil(spanZ / in.tileWorld)));
  if (gridW * gridH > kMaxGridTiles)
    return "navmesh input covers " + std::to_string(gridW) + " x " + std::to_string(gridH) +
           " tiles; raise tileSize or cellSize";

  // Each tile takes every triangle that touches it or its border, so the
  // erosion sees the same neighbourhood on both sides of a tile seam.
  std::vector<TileJob> jobs(static_cast<size_t>(gridW * gridH));
  for (long long y = 0; y < gridH; ++y)
    for (long long x = 0; x < gridW; ++x) {
      TileJob& job = jobs[static_cast<size_t>(y * gridW + x)];
      job.x = static_cast<int>(x);
      job.y = static_cast<int>(y);
    }
  const float borderWorld = static_cast<float>(cfg.borderSize) * cfg.cs;
  // Clamped because the margin can reach past the grid and a point on the far edge lands one too
  // high: 102.4 m on two 51.2 m tiles gives 2, clamped to 1.
  auto tileOf = [&](float value, float origin, long long limit) {
    long long t = static_cast<long long>(std::floor((value - origin) / in.tileWorld));
    return std::clamp(t, 0LL, limit - 1);
  };
  for (int t = 0; t < triangleCount; ++t) {
    float minX = std::numeric_limits<float>::max(), maxX = std::numeric_limits<float>::lowest();
    float minZ = minX, maxZ = maxX;
    for (int k = 0; k < 3; ++k) {
      const float* v = &in.vertices[triangles[t * 3 + k] * 3];
      minX = std::min(minX, v[0]);
      maxX = std::max(maxX, v[0]);
      minZ = std::min(minZ, v[2]);
      maxZ = std::max(maxZ, v[2]);
    }
    // With the origin at 0, a triangle from x = 50 to 51 m widens by 2.4 m to 47.6 to 53.4 m and
    // so goes to tiles 0 and 1.
    const long long x0 = tileOf(minX - borderWorld, in.boundsMin[0], gridW);
    const long long x1 = tileOf(maxX + borderWorld, in.boundsMin[0], gridW);
    const long long z0 = tileOf(minZ - borderWorld, in.boundsMin[2], gridH);
    const long long z1 = tileOf(maxZ + borderWorld, in.boundsMin[2], gridH);
    for (long long z = z0; z <= z1; ++z)
      for (long long x = x0; x <= x1; ++x) jobs[static_cast<size_t>(z * gridW + x)].triangles.push_back(t);
  }

  unsigned threads = settings.maxBuildThreads > 0 ? static_cast<unsigned>(settings.maxBuildThreads)
                                                  : std::max(1u, std::thread::hardware_concurrency());
  // The cap holds for an explicit setting too: 16 becomes 8, and 3 jobs get at most 3 threads.
  threads = std::min({threads, kMaxThreads, static_cast<unsigned>(jobs.size())});
  std::atomic<size_t> next{0};
  auto work = [&] {
    rcContext workerCtx(false);
    // The atomic counter gives out each index once, so no two workers touch the same job and no
    // lock is needed.
    for (size_t i = next++; i < jobs.size(); i = next++)
      if (!jobs[i].triangles.empty()) BuildTile(in, workerCtx, jobs[i]);
  };
  if (threads <= 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
    for (std::thread& thread : pool) thread.join();
  }

  out = NavMeshTiles{};
  int mostPolys = 0;
  for (TileJob& job : jobs) {
    if (!job.error.empty()) return job.error;
    if (job.empty) continue;
    // Detour puts dtMeshHeader at the start of the tile data. Copying it out avoids relying on the
    // alignment of the byte vector.
    dtMeshHeader header;
    std::copy_n(job.blob.bytes.data(), sizeof header, reinterpret_cast<unsigned char*>(&header));
    mostPolys = std::max(mostPolys, header.polyCount);
    out.tiles.push_back(std::move(job.blob));
  }
  if (out.tiles.empty())
    return "navmesh input has nothing drivable: every surface is too steep, too low or narrower than the car";
  // Detour packs tile and polygon numbers as bit fields into one id: 300 tiles take 9 bits and 200
  // polygons 8, together 17, with room for 512 and 256.
  const int tileBits = BitsFor(static_cast<long long>(out.tiles.size()));
  const int polyBits = BitsFor(mostPolys);
  if (tileBits + polyBits > kTileAndPolyBits)
    return "navmesh needs " + std::to_string(out.tiles.size()) + " tiles of up to " +
           std::to_string(mostPolys) +
           " polygons, more than 32-bit polygon ids address; raise tileSize or cellSize";
  // The same corner BuildTile counts tiles from; Detour finds the tile of a position by this
  // origin and tileWidth, so they must agree.
  out.origin = Vector3(in.boundsMin[0], in.boundsMin[1], in.boundsMin[2]);
  out.tileWidth = in.tileWorld;
  // Rounded up to powers of two, the form ReadNavMeshCache insists on.
  out.maxTiles = 1 << tileBits;
  out.maxPolys = 1 << polyBits;
#ifndef NDEBUG
  // Debug builds put fresh tiles through the check that cached ones get, so a tile the cache
  // reader would refuse shows up here.
  for (const TileBlob& tile : out.tiles) assert(CheckTileBlob(tile, out).empty());
#endif
  return {};
}

}  // namespace pc::nav
