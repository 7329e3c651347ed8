#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/Vector3.h"
#include "platform/nav/NavMeshBuildSettings.h"
#include "platform/nav/NavMeshGeometry.h"
#include "platform/nav/NavMeshHit.h"
#include "platform/nav/NavMeshPath.h"

namespace pc {

class NavMesh;

// What Build or LoadOrBuild did. On failure `mesh` is null and `error` says why
// in one line; nothing else changed (the active mesh and the cache file stay).
struct NavMeshBuildResult {
  std::shared_ptr<NavMesh> mesh;
  std::string error;
  bool loadedFromCache = false;
  double buildSeconds = 0.0;  // time spent voxelising; 0 when loaded from the cache [Units: s]

  bool ok() const { return mesh != nullptr; }
};

// The navigation mesh of the city's drivable surface and the queries traffic
// cars use to find their way back to the road. Built with Recast as a grid of
// square tiles, queried with Detour over every area.
//
// Points are snapped to the mesh within kSnapHorizontal / kSnapVertical before
// FindClosestEdge and CalculatePath; SamplePosition searches its own radius.
// Mesh points (samples, edges, corners) lie on the voxelised surface, up to one
// cellHeight above the real one; ray cast to the road for exact heights.
//
// Main thread only: the queries share one search state per mesh.
class NavMesh {
 public:
  // How far a point may lie beside (horizontally) or above/below the mesh and
  // still count as on it for FindClosestEdge and CalculatePath. [Units: m]
  static constexpr float kSnapHorizontal = 2.0f;
  static constexpr float kSnapVertical = 4.0f;
  // FindClosestEdge gives up when no edge lies closer than this. [Units: m]
  static constexpr float kEdgeSearchRadius = 500.0f;
  // Longest path in polygons; a longer one comes back partial.
  static constexpr int kMaxPathPolygons = 4096;
  // File written by LoadOrBuild inside its cache folder.
  static constexpr const char* kCacheFileName = "navmesh.bin";

  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // Builds the mesh from a triangle soup. Bad input (no triangles, an index out
  // of range, a vertex that is not finite, settings out of their limits, a
  // surface with nothing drivable) fails with a clear error and never crashes.
  static NavMeshBuildResult Build(const std::vector<Vector3>& vertices, const std::vector<int>& triangles,
                                  const NavMeshBuildSettings& settings = {});
  static NavMeshBuildResult Build(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings = {});

  // Loads the mesh from `cacheFolder`/kCacheFileName when that file was built
  // from the same geometry and settings by this version of the game; otherwise
  // builds it and writes the file (temp file, then rename). A file that is
  // unreadable, truncated, corrupt or for other input is logged and rebuilt,
  // never handed to Detour unchecked. A cache that cannot be written is logged
  // and the built mesh is still returned. The folder is created if missing.
  static NavMeshBuildResult LoadOrBuild(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings,
                                        const std::filesystem::path& cacheFolder);

  // The mesh of the city being driven, for the traffic cars; null when none is
  // set. The pointer stays valid until the next SetActive.
  static NavMesh* active();
  // Makes `mesh` the active one (null clears it). The city loader calls this
  // once its mesh is ready and clears it when the city goes away.
  static void SetActive(std::shared_ptr<NavMesh> mesh);

  // The nearest mesh point within `maxDistance` of `point` (straight-line
  // distance). Returns false and leaves hit at positive infinity when there is
  // none. [Units: m] [Limit: maxDistance >= 0]
  bool SamplePosition(const Vector3& point, float maxDistance, NavMeshHit& hit) const;

  // The nearest point on the mesh rim (a wall or open edge) to `point`, with the
  // horizontal distance from the point snapped onto the mesh and the normal
  // pointing from the rim to it. Returns false (hit at infinity) when the point is
  // off the mesh or no rim lies within kEdgeSearchRadius.
  bool FindClosestEdge(const Vector3& point, NavMeshHit& hit) const;

  // A path over the mesh between two points, as corners. Returns true with
  // PathComplete, or with PathPartial when the end cannot be reached (the
  // corners then end at the nearest reachable point). Returns false with
  // PathInvalid and no corners when the start or the end is off the mesh.
  bool CalculatePath(const Vector3& from, const Vector3& to, NavMeshPath& path) const;

  int tileCount() const;
  int polygonCount() const;
  // Bounds of the mesh's polygons. [Units: m]
  Vector3 boundsMin() const;
  Vector3 boundsMax() const;
  const NavMeshBuildSettings& settings() const;

  // The Detour mesh and its query state; made only by Build and LoadOrBuild.
  struct Impl;
  explicit NavMesh(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> mImpl;
};

}  // namespace pc
