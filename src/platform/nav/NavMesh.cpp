/*
 * Builds, caches and queries a Detour navigation mesh. Tile blobs, freshly generated or read from
 * the cache file, pass through Impl::Load, which hands copies to Detour and gathers bounds and
 * counts; a NavMesh is created only if that succeeds. Each query first moves its world point onto
 * a polygon, through Nearest or Snap, and then works from that polygon and point. One mesh at a
 * time can be published as the active one. Searches write to the shared Detour query object even
 * from const methods, so one mesh must not be searched from two threads at once.
 */
#include "platform/nav/NavMesh.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <system_error>

#include "platform/core/Log.h"
#include "platform/nav/internal/NavMeshCacheFile.h"
#include "platform/nav/internal/NavMeshTileBuilder.h"
#include "platform/nav/internal/NavMeshTiles.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

// Detour's search node pool: the most polygons one path search may visit.
constexpr int kSearchNodes = 65535;

// A function-local static is created on first use, so it does not depend on the initialisation
// order of other globals. The slot is a shared owner and keeps the active mesh alive.
std::shared_ptr<NavMesh>& ActiveSlot() {
  static std::shared_ptr<NavMesh> active;
  return active;
}

void ToArray(const Vector3& v, float* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
Vector3 FromArray(const float* v) {
  return {v[0], v[1], v[2]};
}

std::string Seconds(double seconds) {
  std::ostringstream out;
  out.precision(3);
  out << std::fixed << seconds;
  return out.str();
}

// Keeps the polygon whose closest point lies nearest (straight-line) to the
// centre, among those no farther than the starting limit.
class NearestPolygon : public dtPolyQuery {
 public:
  // The limit is squared, and infinity accepts a polygon at whatever distance. The query is held
  // by reference and must outlive this object.
  NearestPolygon(const dtNavMeshQuery& query, const float* center, float limitSqr)
      : mQuery(query), mBestDistanceSqr(limitSqr) {
    dtVcopy(mCenter, center);
  }

  void process(const dtMeshTile* /*tile*/, dtPoly** /*polys*/, dtPolyRef* refs, int count) override {
    // Detour may deliver polygons in several batches, so the best hit lives in members and carries
    // over between calls.
    for (int i = 0; i < count; ++i) {
      float closest[3];
      if (dtStatusFailed(mQuery.closestPointOnPoly(refs[i], mCenter, closest, nullptr))) continue;
      const float d = dtVdistSqr(mCenter, closest);
      // The comparison includes equality so that a polygon exactly at the limit counts, as with a
      // limit of 0 for a point on the mesh. On a tie the later polygon wins.
      if (d <= mBestDistanceSqr) {
        mBestDistanceSqr = d;
        mBest = refs[i];
        dtVcopy(mBestPoint, closest);
      }
    }
  }

  // 0 means nothing qualified, and bestPoint() then holds just its initial zeros.
  dtPolyRef best() const { return mBest; }
  const float* bestPoint() const { return mBestPoint; }
  float bestDistanceSqr() const { return mBestDistanceSqr; }

 private:
  const dtNavMeshQuery& mQuery;
  float mCenter[3];
  float mBestDistanceSqr;
  dtPolyRef mBest = 0;
  float mBestPoint[3] = {};
};

}  // namespace

// Owns the Detour mesh and the query that searches it. Load must succeed before Nearest or Snap is
// called; FromTiles ensures this by discarding an Impl whose Load failed.
struct NavMesh::Impl {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;  // every area, every polygon flagged drivable
  NavMeshBuildSettings settings;
  Vector3 boundsMin;
  Vector3 boundsMax;
  int tiles = 0;
  int polygons = 0;

  ~Impl() {
    // The query points into the mesh, so it goes first. Both calls accept null, which covers a
    // Load that stopped early.
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
  }

  // Hands the tile blobs to Detour. Empty text on success.
  std::string Load(const nav::NavMeshTiles& data) {
    // On an error the objects made so far stay in place for the destructor to release.
    mesh = dtAllocNavMesh();
    query = dtAllocNavMeshQuery();
    if (!mesh || !query) return "out of memory for the navmesh";
    dtNavMeshParams params{};
    ToArray(data.origin, params.orig);
    params.tileWidth = data.tileWidth;
    // Tiles are square, so the one width serves both directions.
    params.tileHeight = data.tileWidth;
    params.maxTiles = data.maxTiles;
    params.maxPolys = data.maxPolys;
    if (dtStatusFailed(mesh->init(&params))) return "Detour refused the mesh parameters";
    // The box starts inside out so that the first vertex sets both corners. Without tiles it stays
    // that way, and Nearest and Snap then find no overlap and return 0.
    boundsMin = Vector3(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::max());
    boundsMax = -boundsMin;
    for (const nav::TileBlob& tile : data.tiles) {
      const int size = static_cast<int>(tile.bytes.size());
      // The mesh will own this buffer and release it with Detour's own free, so it must come from
      // dtAlloc. Detour also writes links into tile data; copying keeps the caller's blob as
      // built, which LoadOrBuild needs when it writes the cache afterwards.
      unsigned char* copy = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
      if (!copy) return "out of memory for a navmesh tile";
      std::memcpy(copy, tile.bytes.data(), tile.bytes.size());
      if (dtStatusFailed(mesh->addTile(copy, size, DT_TILE_FREE_DATA, 0, nullptr))) {
        // Ownership passes to the mesh only when addTile succeeds, so a refused buffer is still
        // ours to free.
        dtFree(copy);
        return "Detour refused tile (" + std::to_string(tile.x) + ", " + std::to_string(tile.y) + ")";
      }
      // Tight bounds from the vertices: a tile's own box covers its whole square.
      const dtMeshTile* added = mesh->getTileAt(tile.x, tile.y, 0);
      for (int i = 0; i < added->header->vertCount; ++i) {
        boundsMin = Vector3::Min(boundsMin, FromArray(&added->verts[i * 3]));
        boundsMax = Vector3::Max(boundsMax, FromArray(&added->verts[i * 3]));
      }
      // Detail vertices follow the surface more closely than the polygon corners and can lie above
      // or below them.
      for (int i = 0; i < added->header->detailVertCount; ++i) {
        boundsMin = Vector3::Min(boundsMin, FromArray(&added->detailVerts[i * 3]));
        boundsMax = Vector3::Max(boundsMax, FromArray(&added->detailVerts[i * 3]));
      }
      polygons += added->header->polyCount;
      ++tiles;
    }
    if (dtStatusFailed(query->init(mesh, kSearchNodes))) return "Detour refused the search state";
    // Detour accepts a polygon if it shares at least one flag with this mask, so a polygon with no
    // flags at all is still left out.
    filter.setIncludeFlags(0xffff);
    filter.setExcludeFlags(0);
    return {};
  }

  // The polygon nearest to `point` within `limit` (straight line), searching
  // growing boxes so a large radius costs little when the mesh is close.
  dtPolyRef Nearest(const Vector3& point, float limit, float* nearestPoint) const {
    // Returns 0 and leaves nearestPoint unwritten when nothing lies within the limit.
    float center[3];
    ToArray(point, center);
    float reach = std::min(limit, 4.0f);
    for (;;) {
      // The search box, clipped to the mesh so huge radii stay cheap.
      const Vector3 lo = Vector3::Max(point - Vector3(reach, reach, reach), boundsMin);
      const Vector3 hi = Vector3::Min(point + Vector3(reach, reach, reach), boundsMax);
      // The box misses the mesh bounds entirely, so there is nothing to query; give up at the
      // limit, otherwise grow and retry.
      if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) {
        if (reach >= limit) return 0;
      } else {
        float boxCenter[3], halfExtents[3];
        ToArray((lo + hi) * 0.5f, boxCenter);
        ToArray((hi - lo) * 0.5f, halfExtents);
        // Each pass starts with a fresh collector. Passing the full limit drops a polygon in a box
        // corner that is farther away than the caller allows.
        NearestPolygon nearest(*query, center, limit * limit);
        query->queryPolygons(boxCenter, halfExtents, &filter, &nearest);
        // A hit no farther than the box's half size is the nearest overall: anything
        // nearer would lie inside the box too. A box over the whole mesh is final.
        const bool final = reach >= limit || (lo == boundsMin && hi == boundsMax);
        if (nearest.best() != 0 && (nearest.bestDistanceSqr() <= reach * reach || final)) {
          dtVcopy(nearestPoint, nearest.bestPoint());
          return nearest.best();
        }
        if (final) return 0;
        // A hit farther than reach may be beaten by one outside the box, so the next box must
        // cover its distance. With reach 4 and a hit at 5, reach becomes 5 and then doubles to 10,
        // and the next pass can accept it, since 5 <= 10.
        if (nearest.best() != 0) reach = std::max(reach, std::sqrt(nearest.bestDistanceSqr()));
      }
      reach = std::min(limit, reach * 2.0f);
    }
  }

  // The polygon under or beside `point` within the snap box, for edge and path queries.
  dtPolyRef Snap(const Vector3& point, float* snapped) const {
    // Unlike Nearest, this makes a single pass with separate horizontal and vertical reaches. It
    // returns 0 and leaves snapped unwritten when nothing is found.
    const Vector3 reach(kSnapHorizontal, kSnapVertical, kSnapHorizontal);
    const Vector3 lo = Vector3::Max(point - reach, boundsMin);
    const Vector3 hi = Vector3::Min(point + reach, boundsMax);
    // NaN would slip through the box comparisons, since they are all false for it, hence the
    // explicit finite test.
    if (!point.IsFinite() || lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) return 0;
    float center[3];
    ToArray(point, center);
    const float halfExtents[3] = {reach.x, reach.y, reach.z};
    // No distance limit is needed because the box alone decides which polygons are candidates.
    NearestPolygon nearest(*query, center, std::numeric_limits<float>::infinity());
    query->queryPolygons(center, halfExtents, &filter, &nearest);
    if (nearest.best() == 0) return 0;
    dtVcopy(snapped, nearest.bestPoint());
    return nearest.best();
  }
};

NavMesh::NavMesh(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl type.
NavMesh::~NavMesh() = default;

namespace {

// Success is an empty error text. On failure the half-loaded Impl is destroyed on return and
// result.mesh stays null.
NavMeshBuildResult FromTiles(const nav::NavMeshTiles& tiles, const NavMeshBuildSettings& settings) {
  NavMeshBuildResult result;
  auto impl = std::make_unique<NavMesh::Impl>();
  impl->settings = settings;
  if (std::string error = impl->Load(tiles); !error.empty()) {
    result.error = error;
    return result;
  }
  result.mesh = std::make_shared<NavMesh>(std::move(impl));
  return result;
}

// The tiles are an output so that LoadOrBuild can store them after the build. The measured time
// covers both generating the tiles and loading them into Detour.
NavMeshBuildResult BuildTimed(const std::vector<Vector3>& vertices, const std::vector<int>& triangles,
                              const NavMeshBuildSettings& settings, nav::NavMeshTiles& tiles) {
  const auto start = std::chrono::steady_clock::now();
  if (std::string error = nav::BuildNavMeshTiles(vertices, triangles, settings, tiles); !error.empty()) {
    NavMeshBuildResult failed;
    failed.error = error;
    return failed;
  }
  NavMeshBuildResult result = FromTiles(tiles, settings);
  result.buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (result.ok())
    Log::Info("NavMesh: built " + std::to_string(result.mesh->tileCount()) + " tiles, " +
              std::to_string(result.mesh->polygonCount()) + " polygons in " + Seconds(result.buildSeconds) +
              " s");
  return result;
}

}  // namespace

NavMeshBuildResult NavMesh::Build(const std::vector<Vector3>& vertices, const std::vector<int>& triangles,
                                  const NavMeshBuildSettings& settings) {
  nav::NavMeshTiles tiles;
  return BuildTimed(vertices, triangles, settings, tiles);
}

NavMeshBuildResult NavMesh::Build(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings) {
  return Build(geometry.vertices, geometry.triangles, settings);
}

// Cache trouble is logged and does not fail the call: a file that cannot be used leads to a
// rebuild, and a failed write still returns the built mesh. The result is an error only when the
// build itself fails.
NavMeshBuildResult NavMesh::LoadOrBuild(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings,
                                        const fs::path& cacheFolder) {
  const fs::path file = cacheFolder / kCacheFileName;
  // The key is computed from geometry and settings together, and the same key is used for reading
  // and writing.
  const uint64_t key = nav::NavMeshCacheKey(geometry.vertices, geometry.triangles, settings);

  nav::NavMeshTiles tiles;
  std::string reason;
  // The width is tileSize times cellSize: 64 and 0.25 would give 16.
  const float tileWidth = static_cast<float>(settings.tileSize) * settings.cellSize;
  switch (nav::ReadNavMeshCache(file, key, tileWidth, tiles, reason)) {
    case nav::CacheReadStatus::Loaded: {
      NavMeshBuildResult loaded = FromTiles(tiles, settings);
      if (loaded.ok()) {
        loaded.loadedFromCache = true;
        Log::Info("NavMesh: loaded " + std::to_string(loaded.mesh->tileCount()) + " tiles from " +
                  file.string());
        return loaded;
      }
      // A file can read correctly and still be refused by Detour; that case also falls through to
      // the rebuild below.
      Log::Warning("NavMesh: cache " + file.string() + " is unusable (" + loaded.error + "); rebuilding");
      break;
    }
    case nav::CacheReadStatus::Missing:
      // A missing file is the normal first run, so it is not logged.
      break;
    case nav::CacheReadStatus::Mismatch:
      Log::Info("NavMesh: cache " + file.string() + " does not match (" + reason + "); rebuilding");
      break;
    case nav::CacheReadStatus::Corrupt:
      Log::Warning("NavMesh: cache " + file.string() + " is corrupt (" + reason + "); rebuilding");
      break;
  }

  NavMeshBuildResult built = BuildTimed(geometry.vertices, geometry.triangles, settings, tiles);
  if (!built.ok()) return built;
  std::error_code ec;
  // The error_code overload does not throw for filesystem errors, and a folder that already exists
  // is not an error.
  fs::create_directories(cacheFolder, ec);
  std::string error = ec ? "cannot create " + cacheFolder.string() + ": " + ec.message()
                         : nav::WriteNavMeshCache(file, key, tiles);
  if (!error.empty()) Log::Warning("NavMesh: cache not written: " + error);
  return built;
}

// The pointer does not own the mesh and is null while none is set. It must not be kept across a
// SetActive call, which may release the last owner.
NavMesh* NavMesh::active() {
  return ActiveSlot().get();
}

void NavMesh::SetActive(std::shared_ptr<NavMesh> mesh) {
  ActiveSlot() = std::move(mesh);
}

bool NavMesh::SamplePosition(const Vector3& point, float maxDistance, NavMeshHit& hit) const {
  hit = NavMeshHit{};
  // Written as a negated comparison so that a NaN distance is rejected along with negative ones.
  // Infinity passes and searches the whole mesh.
  if (!point.IsFinite() || !(maxDistance >= 0.0f)) return false;
  float nearest[3];
  if (mImpl->Nearest(point, maxDistance, nearest) == 0) return false;
  hit.position = FromArray(nearest);
  hit.distance = Vector3::Distance(point, hit.position);
  hit.hit = true;
  return true;
}

bool NavMesh::FindClosestEdge(const Vector3& point, NavMeshHit& hit) const {
  hit = NavMeshHit{};
  float snapped[3];
  // The edge distance below is measured from the snapped point, not from the point passed in.
  const dtPolyRef start = mImpl->Snap(point, snapped);
  if (start == 0) return false;
  float distance = 0.0f;
  float edge[3];
  float detourNormal[3];
  dtVcopy(edge, snapped);
  const dtStatus status = mImpl->query->findDistanceToWall(start, snapped, kEdgeSearchRadius, &mImpl->filter,
                                                           &distance, edge, detourNormal);
  // When no wall lies within the radius, Detour still succeeds and reports the radius itself as
  // the distance, so reaching it means no edge was found.
  if (dtStatusFailed(status) || !(distance < kEdgeSearchRadius)) return false;
  hit.position = FromArray(edge);
  hit.distance = distance;
  // Detour's normal is undefined for a point on the edge; ours is horizontal or zero.
  Vector3 away = FromArray(snapped) - hit.position;
  away.y = 0.0f;
  // Points from the edge back towards the snapped point, and becomes zero when the two are within
  // 1e-5 of each other horizontally.
  hit.normal = away.normalized();
  hit.hit = true;
  return true;
}

bool NavMesh::CalculatePath(const Vector3& from, const Vector3& to, NavMeshPath& path) const {
  // Cleared before the early returns so that a failed call does not leave corners from an earlier
  // path.
  path.ClearCorners();
  float start[3], end[3];
  const dtPolyRef startRef = mImpl->Snap(from, start);
  const dtPolyRef endRef = startRef != 0 ? mImpl->Snap(to, end) : 0;
  if (startRef == 0 || endRef == 0) return false;

  std::vector<dtPolyRef> polys(kMaxPathPolygons);
  int polyCount = 0;
  const dtStatus found = mImpl->query->findPath(startRef, endRef, start, end, &mImpl->filter, polys.data(),
                                                &polyCount, kMaxPathPolygons);
  if (dtStatusFailed(found) || polyCount == 0) return false;
  // Detour sets the flag when it cannot reach the goal. Comparing the last polygon also catches a
  // route cut short by kMaxPathPolygons.
  const bool partial = dtStatusDetail(found, DT_PARTIAL_RESULT) || polys[polyCount - 1] != endRef;

  // A partial path ends at the point of its last polygon nearest to the end.
  float target[3];
  dtVcopy(target, end);
  if (partial && dtStatusFailed(mImpl->query->closestPointOnPoly(polys[polyCount - 1], end, target, nullptr)))
    return false;

  // The path can turn at most once per shared edge, plus its two ends: 5 polygons share 4 edges,
  // so 6 corners fit in the 7 slots.
  const int maxCorners = polyCount + 2;
  std::vector<float> corners(static_cast<size_t>(maxCorners) * 3);
  std::vector<unsigned char> cornerFlags(static_cast<size_t>(maxCorners));
  std::vector<dtPolyRef> cornerPolys(static_cast<size_t>(maxCorners));
  int cornerCount = 0;
  const dtStatus straight =
      mImpl->query->findStraightPath(start, target, polys.data(), polyCount, corners.data(),
                                     cornerFlags.data(), cornerPolys.data(), &cornerCount, maxCorners, 0);
  if (dtStatusFailed(straight) || cornerCount == 0) return false;

  path.corners.reserve(static_cast<size_t>(cornerCount));
  for (int i = 0; i < cornerCount; ++i) {
    float* corner = &corners[static_cast<size_t>(i) * 3];
    // Corners come at polygon height; lift them onto the surface detail.
    float height = 0.0f;
    // Detour gives the final corner no polygon (0). It keeps its height, which already came from
    // closestPointOnPoly.
    if (cornerPolys[i] != 0 && dtStatusSucceed(mImpl->query->getPolyHeight(cornerPolys[i], corner, &height)))
      corner[1] = height;
    path.corners.push_back(FromArray(corner));
  }
  path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
  return true;
}

// The counts and bounds are gathered once in Load and do not change afterwards.
int NavMesh::tileCount() const {
  return mImpl->tiles;
}
int NavMesh::polygonCount() const {
  return mImpl->polygons;
}
// For a mesh without tiles the minimum is greater than the maximum, so check tileCount() before
// using the bounds as a box.
Vector3 NavMesh::boundsMin() const {
  return mImpl->boundsMin;
}
Vector3 NavMesh::boundsMax() const {
  return mImpl->boundsMax;
}
// The reference points into this mesh and is valid only as long as the mesh lives.
const NavMeshBuildSettings& NavMesh::settings() const {
  return mImpl->settings;
}

}  // namespace pc
