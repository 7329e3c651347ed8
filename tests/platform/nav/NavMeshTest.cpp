/*
 * Builds navigation meshes from small hand-made road layouts and checks their answers: nearest
 * points, nearest edges, paths, bounds and build errors. Each suite builds the plus-shaped
 * junction once into a shared mesh that the query tests only read; tests that need other geometry,
 * settings or a cache folder build their own. The cache tests write a real file through
 * LoadOrBuild, then change its inputs or its bytes and look at the result, the captured log and
 * the file on disk. Expected positions are road dimensions less the car radius, with tolerances
 * for the cell grid.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "platform/core/Log.h"
#include "platform/nav/NavMesh.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

constexpr float kInf = std::numeric_limits<float>::infinity();

// A plus-shaped junction of two 10 m wide roads, arms reaching 45 m from the
// centre, and a 20 m square lot at x 50..70, z 20..40 that no road reaches.
// The car (radius 1.2 m) keeps 1.2 m off every rim, so an arm's mesh is
// 7.6 m wide and its end stops at 43.8 m.
constexpr float kHalfWidth = 5.0f;
constexpr float kArm = 45.0f;
const Vector3 kIslandCentre(60.0f, 0.0f, 30.0f);

// Appends a level rectangle as two triangles. The index order (0, 2, 1) and (0, 3, 2) makes the
// normals point up as long as x0 < x1 and z0 < z1. The indices are offset by the vertices already
// present, so base must be read before the insert: a second quad gets 4..7.
void AddQuad(NavMeshGeometry& g, float x0, float z0, float x1, float z1, float y = 0.0f) {
  const int base = static_cast<int>(g.vertices.size());
  g.vertices.insert(g.vertices.end(), {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}});
  g.triangles.insert(g.triangles.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

// Has 16 vertices and 8 triangles, which the bad index cases below rely on. The side arms touch
// the north-south road at x = -5 and x = 5 but share no vertices with it, so a path round the
// corner is complete only if the build joins surfaces by position.
NavMeshGeometry Junction() {
  NavMeshGeometry g;
  AddQuad(g, -kHalfWidth, -kArm, kHalfWidth, kArm);         // north-south road
  AddQuad(g, -kArm, -kHalfWidth, -kHalfWidth, kHalfWidth);  // west arm
  AddQuad(g, kHalfWidth, -kHalfWidth, kArm, kHalfWidth);    // east arm
  AddQuad(g, 50.0f, 20.0f, 70.0f, 40.0f);                   // the lot
  return g;
}

float Length(const std::vector<Vector3>& corners) {
  float length = 0.0f;
  for (size_t i = 1; i < corners.size(); ++i) length += Vector3::Distance(corners[i - 1], corners[i]);
  return length;
}

// One folder per test, removed afterwards.
struct TempFolder : test::TempFolder {
  TempFolder() : test::TempFolder("pc-nav") {}
};

// The cache file's checksum (FNV-1a over the payload after the 40-byte header),
// so a test can damage a tile and still get past the checksum.
uint64_t Checksum(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  // The cast matters where char is signed: a byte of 0x80 or more would otherwise be sign-extended
  // and change the upper bits of the hash too.
  for (size_t i = 40; i < bytes.size(); ++i)
    hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ULL;
  return hash;
}

// Damage that a checksum cannot catch: the cache with a value written into its
// first tile and the checksum fixed up, so only the check of the tile itself
// stands between the bytes and Detour. The first tile starts at byte 80 (file
// header 40, mesh parameters 28, tile place and length 12) with Detour's
// 100-byte tile header.
template <class T>
std::string PatchedTile(std::string bytes, size_t offsetInTile, T value) {
  // Writes sizeof value bytes, so the argument's type must match the field's width: int32_t for a
  // count, float for a coordinate, uint8_t for a detail count.
  std::memcpy(&bytes[80 + offsetInTile], &value, sizeof value);
  // Taken after the patch and stored in bytes 32..39; the hash starts at byte 40, so storing it
  // does not alter its own input.
  const uint64_t checksum = Checksum(bytes);
  std::memcpy(&bytes[32], &checksum, sizeof checksum);
  return bytes;
}

// Reads a 32-bit field of the first tile's header by its position, in host byte order: index 6,
// the polygon count, is at file byte 80 + 24 = 104.
int32_t TileHeaderInt(const std::string& bytes, size_t index) {
  int32_t value;
  std::memcpy(&value, &bytes[80 + index * 4], sizeof value);
  return value;
}

// Offset of the first polygon's triangle count in its height detail: after the
// header, the vertices (12 bytes each), polygons (32) and links (12) come the
// 12-byte detail records, the triangle count at byte 9 of each.
size_t FirstDetailTriangleCount(const std::string& bytes) {
  const size_t vertCount = static_cast<size_t>(TileHeaderInt(bytes, 7));
  const size_t polyCount = static_cast<size_t>(TileHeaderInt(bytes, 6));
  const size_t linkCount = static_cast<size_t>(TileHeaderInt(bytes, 8));
  // With 10 vertices, 3 polygons and 20 links this gives 100 + 120 + 96 + 240 + 9 = 565. A 12-byte
  // link holds for Detour's 32-bit polygon references; with 64-bit ones a link takes 16 bytes and
  // the offset would land elsewhere.
  return 100 + vertCount * 12 + polyCount * 32 + linkCount * 12 + 9;
}

using test::ReadBytes;
using test::WriteBytes;

// Shares one junction mesh across a suite and gives each test its own log capture.
// NavMeshCacheTest inherits the static setup, so that suite builds the mesh again before its first
// test.
class NavMeshTest : public ::testing::Test {
 protected:
  NavMeshTest() { Log::SetConsoleEnabled(false); }
  ~NavMeshTest() override {
    // The active mesh is process-wide, so it is cleared even when a test stops at a failed
    // assertion; otherwise the next test would start with it.
    NavMesh::SetActive(nullptr);
    Log::SetConsoleEnabled(true);
  }

  static void SetUpTestSuite() {
    Log::SetConsoleEnabled(false);
    NavMeshBuildResult built = NavMesh::Build(Junction());
    ASSERT_TRUE(built.ok()) << built.error;
    sMesh = built.mesh;
  }
  static void TearDownTestSuite() { sMesh.reset(); }

  static std::shared_ptr<NavMesh> sMesh;
  LogCapture log;
};

std::shared_ptr<NavMesh> NavMeshTest::sMesh;

TEST_F(NavMeshTest, SamplePositionFindsTheNearestMeshPointWithinItsRadiusOnly) {
  struct Case {
    const char* name;
    Vector3 point;
    float radius;
    bool found;
    Vector3 expected;  // when found
  };
  // The north arm's rim at x = 3.8 is 6.2 m from x = 10, so a radius of 8 reaches it and 5 does
  // not. The east arm's end at 43.8 is also 6.2 m from x = 50. The point (25, 25) is 21.2 m from
  // the nearest rim. A negative radius or a NaN coordinate is a plain miss.
  const Case cases[] = {
      {"above the north arm", {0, 1, 20}, 2.0f, true, {0, 0, 20}},
      {"beside the north arm, radius reaches", {10, 0, 20}, 8.0f, true, {3.8f, 0, 20}},
      {"beside the north arm, radius short", {10, 0, 20}, 5.0f, false, {}},
      {"past the end of the east arm", {50, 0, 0}, 10.0f, true, {43.8f, 0, 0}},
      {"far from everything, huge radius", {-500, 0, 0}, 1000.0f, true, {-43.8f, 0, 0}},
      {"over the empty corner between arms", {25, 0, 25}, 3.0f, false, {}},
      {"negative radius", {0, 0, 20}, -1.0f, false, {}},
      {"point not finite", {NAN, 0, 0}, 10.0f, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavMeshHit hit;
    hit.hit = true;  // a query resets the hit it is given
    const bool found = sMesh->SamplePosition(c.point, c.radius, hit);
    ASSERT_EQ(found, c.found);
    EXPECT_EQ(hit.hit, c.found);
    if (c.found) {
      // The sideways tolerance is a little over one 0.4 m cell. The distance is measured to the
      // returned point, not to the expected one, so it can be held to 1e-4.
      EXPECT_NEAR(hit.position.x, c.expected.x, 0.45f);
      EXPECT_NEAR(hit.position.y, c.expected.y, 0.3f);
      EXPECT_NEAR(hit.position.z, c.expected.z, 0.45f);
      EXPECT_NEAR(hit.distance, Vector3::Distance(c.point, hit.position), 1e-4f);
      EXPECT_LE(hit.distance, c.radius);
    } else {
      EXPECT_EQ(hit.position.x, kInf);
      EXPECT_EQ(hit.position.y, kInf);
      EXPECT_EQ(hit.position.z, kInf);
      EXPECT_EQ(hit.distance, kInf);
    }
  }
}

TEST_F(NavMeshTest, ClosestEdgeAtTheRoadCentreIsHalfTheWidthLessTheCarRadius) {
  NavMeshHit hit;
  ASSERT_TRUE(sMesh->FindClosestEdge({0, 0.5f, 25}, hit));
  EXPECT_TRUE(hit.hit);
  EXPECT_NEAR(hit.distance, kHalfWidth - 1.2f, 0.4f);
  EXPECT_NEAR(std::abs(hit.position.x), kHalfWidth - 1.2f, 0.4f);
  EXPECT_NEAR(hit.position.z, 25.0f, 0.5f);

  // Off centre the nearer rim wins and the normal points from it back to the point.
  ASSERT_TRUE(sMesh->FindClosestEdge({-1.5f, 0, 25}, hit));
  // The west rim lies at x = -3.8, so the distance from x = -1.5 is 2.3 m. From rim to point is
  // the +x direction, hence the normal (1, 0, 0).
  EXPECT_NEAR(hit.position.x, -(kHalfWidth - 1.2f), 0.4f);
  EXPECT_NEAR(hit.distance, kHalfWidth - 1.2f - 1.5f, 0.4f);
  EXPECT_NEAR(hit.normal.x, 1.0f, 0.05f);
  EXPECT_NEAR(hit.normal.y, 0.0f, 1e-6f);
  EXPECT_NEAR(hit.normal.z, 0.0f, 0.05f);
}

TEST_F(NavMeshTest, ClosestEdgeFailsOffTheMesh) {
  NavMeshHit hit;
  EXPECT_FALSE(sMesh->FindClosestEdge({25, 0, 25}, hit));
  EXPECT_FALSE(hit.hit);
  EXPECT_EQ(hit.position.x, kInf);
  EXPECT_EQ(hit.distance, kInf);
}

TEST_F(NavMeshTest, PathAroundTheJunctionCornerIsCompleteAndStaysOnTheRoad) {
  const Vector3 from(0, 0, 40), to(40, 0, 0);
  NavMeshPath path;
  ASSERT_TRUE(sMesh->CalculatePath(from, to, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  ASSERT_GE(path.corners.size(), 3u);
  EXPECT_LT(Vector3::Distance(path.corners.front(), from), 0.3f);
  EXPECT_LT(Vector3::Distance(path.corners.back(), to), 0.3f);
  // It cuts the inner corner, hugging the mesh rim 1.2 m off the kerb corner at (5, 5):
  // two legs of about 31 m, against 56.6 m for a straight line through the empty block.
  EXPECT_NEAR(Length(path.corners), 2.0f * std::sqrt(4.15f * 4.15f + 35.85f * 35.85f), 1.5f);
  for (size_t i = 1; i < path.corners.size(); ++i)
    for (float t = 0.0f; t <= 1.0f; t += 0.05f) {
      const Vector3 p = Vector3::LerpUnclamped(path.corners[i - 1], path.corners[i], t);
      NavMeshHit hit;
      EXPECT_TRUE(sMesh->SamplePosition(p, 0.3f, hit)) << "leg " << i << " leaves the road at " << p;
    }
}

TEST_F(NavMeshTest, PathToTheUnreachableLotIsPartialAndEndsAtTheNearestReachablePoint) {
  NavMeshPath path;
  ASSERT_TRUE(sMesh->CalculatePath({0, 0, 40}, kIslandCentre, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
  ASSERT_GE(path.corners.size(), 2u);
  // The east arm's end is the drivable ground nearest to the lot.
  const Vector3 last = path.corners.back();
  // The arm's corner at (43.8, 3.8) is about 31 m from the lot's centre at (60, 30), while the
  // north arm comes no closer than about 56 m.
  EXPECT_GT(last.x, 38.0f);
  EXPECT_LT(std::abs(last.z), kHalfWidth);
}

TEST_F(NavMeshTest, PathFromOrToOffTheMeshIsInvalid) {
  NavMeshPath path;
  path.corners = {{1, 2, 3}};
  path.status = NavMeshPathStatus::PathComplete;
  EXPECT_FALSE(sMesh->CalculatePath({25, 0, 25}, {0, 0, 40}, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
  EXPECT_TRUE(path.corners.empty());
  // The goal is straight above a valid road point, 30 m up: height counts when an end is matched
  // to the mesh.
  EXPECT_FALSE(sMesh->CalculatePath({0, 0, 40}, {0, 30, 40}, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
}

TEST_F(NavMeshTest, PathOnTheLotItselfIsComplete) {
  NavMeshPath path;
  ASSERT_TRUE(sMesh->CalculatePath({54, 0, 24}, {66, 0, 36}, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  EXPECT_EQ(path.corners.size(), 2u);
}

TEST_F(NavMeshTest, BadInputFailsWithAClearErrorAndNoMesh) {
  const NavMeshGeometry good = Junction();
  struct Case {
    const char* name;
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    NavMeshBuildSettings settings;
    const char* error;
  };
  auto withVertex = [&](int index, Vector3 v) {
    std::vector<Vector3> vertices = good.vertices;
    vertices[static_cast<size_t>(index)] = v;
    return vertices;
  };
  auto withIndex = [&](int index, int value) {
    std::vector<int> triangles = good.triangles;
    triangles[static_cast<size_t>(index)] = value;
    return triangles;
  };
  NavMeshBuildSettings zeroCell;
  zeroCell.cellSize = 0.0f;
  NavMeshBuildSettings steepSlope;
  steepSlope.agentMaxSlope = 90.0f;
  NavMeshBuildSettings tinyTiles;
  tinyTiles.tileSize = 4;
  NavMeshBuildSettings wideCar;
  wideCar.agentRadius = 30.0f;
  // Index position 4 belongs to triangle 4 / 3 = 1 and position 7 to triangle 2, which the
  // messages must name; 16 is the first value past the junction's 16 vertices. The 30 m radius
  // exceeds half the width of the roads and of the lot, so nothing is left after keeping off the
  // rims.
  const Case cases[] = {
      {"no vertices", {}, good.triangles, {}, "empty"},
      {"no triangles", good.vertices, {}, {}, "empty"},
      {"index count not a multiple of 3", good.vertices, {0, 1, 2, 3}, {}, "not a multiple of 3"},
      {"negative index", good.vertices, withIndex(4, -1), {}, "triangle 1 uses vertex -1"},
      {"index past the end", good.vertices, withIndex(7, 16), {}, "triangle 2 uses vertex 16 of 16"},
      {"NaN vertex", withVertex(3, {NAN, 0, 0}), good.triangles, {}, "vertex 3 is not finite"},
      {"infinite vertex", withVertex(5, {0, kInf, 0}), good.triangles, {}, "vertex 5 is not finite"},
      {"zero cell size", good.vertices, good.triangles, zeroCell, "cellSize"},
      {"vertical slope", good.vertices, good.triangles, steepSlope, "agentMaxSlope"},
      {"tiny tiles", good.vertices, good.triangles, tinyTiles, "tileSize"},
      {"car wider than every road", good.vertices, good.triangles, wideCar, "nothing drivable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavMeshBuildResult result = NavMesh::Build(c.vertices, c.triangles, c.settings);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
  }
}

TEST_F(NavMeshTest, SteepTrianglesAreLeftOutOfTheMesh) {
  NavMeshGeometry g;
  AddQuad(g, 0, 0, 20, 20);
  // Beside it a ramp rising 20 m over 10 m (63 degrees), too steep to drive.
  const int base = static_cast<int>(g.vertices.size());
  g.vertices.insert(g.vertices.end(), {{40, 0, 0}, {60, 0, 0}, {60, 20, 10}, {40, 20, 10}});
  g.triangles.insert(g.triangles.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
  NavMeshBuildResult built = NavMesh::Build(g);
  ASSERT_TRUE(built.ok()) << built.error;
  NavMeshHit hit;
  EXPECT_TRUE(built.mesh->SamplePosition({10, 0, 10}, 1.0f, hit));
  // The point is on the ramp itself: at z = 5 the height is 20 * 5 / 10 = 10. The flat quad is
  // over 30 m away, so a hit could only be the ramp.
  EXPECT_FALSE(built.mesh->SamplePosition({50, 10, 5}, 3.0f, hit));
}

TEST_F(NavMeshTest, MeshSpanningManyTilesJoinsAcrossTileSeams) {
  // A 300 m road on 12.8 m tiles: the path must cross 20-odd seams in one go.
  NavMeshGeometry g;
  AddQuad(g, -5, 0, 5, 300);
  NavMeshBuildSettings small;
  // 32 cells of 0.4 m make a 12.8 m tile. 300 / 12.8 is 23.4, so the road fills about 24 tiles in
  // a row.
  small.tileSize = 32;
  NavMeshBuildResult built = NavMesh::Build(g, small);
  ASSERT_TRUE(built.ok()) << built.error;
  EXPECT_GE(built.mesh->tileCount(), 20);
  NavMeshPath path;
  ASSERT_TRUE(built.mesh->CalculatePath({0, 0, 5}, {0, 0, 295}, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  EXPECT_NEAR(Length(path.corners), 290.0f, 0.5f);
  NavMeshHit hit;
  ASSERT_TRUE(built.mesh->FindClosestEdge({0, 0, 12.8f * 5}, hit));  // right on a seam
  // A seam must not count as an edge: if it did, the distance here would be near 0 instead of 3.8.
  EXPECT_NEAR(hit.distance, kHalfWidth - 1.2f, 0.4f);
}

TEST_F(NavMeshTest, BoundsHugTheErodedRoadsAndTheLot) {
  EXPECT_NEAR(sMesh->boundsMin().x, -(kArm - 1.2f), 0.45f);
  EXPECT_NEAR(sMesh->boundsMin().z, -(kArm - 1.2f), 0.45f);
  // The largest x, 68.8, comes from the lot, but the largest z comes from the north arm at 43.8,
  // because the lot's mesh ends at 38.8.
  EXPECT_NEAR(sMesh->boundsMax().x, 70.0f - 1.2f, 0.45f);
  EXPECT_NEAR(sMesh->boundsMax().z, kArm - 1.2f, 0.45f);
  EXPECT_NEAR(sMesh->boundsMin().y, 0.0f, 0.25f);
  EXPECT_NEAR(sMesh->boundsMax().y, 0.0f, 0.25f);
  EXPECT_GT(sMesh->polygonCount(), 4);
}

TEST_F(NavMeshTest, ActiveMeshIsTheOneTheCityLoaderSet) {
  EXPECT_EQ(NavMesh::active(), nullptr);
  NavMesh::SetActive(sMesh);
  EXPECT_EQ(NavMesh::active(), sMesh.get());
  NavMesh::SetActive(nullptr);
  EXPECT_EQ(NavMesh::active(), nullptr);
}

class NavMeshCacheTest : public NavMeshTest {
 protected:
  fs::path CacheFile() const { return folder.Path() / NavMesh::kCacheFileName; }

  // The answers a traffic car would get, to compare a loaded mesh with a built one.
  static std::vector<Vector3> Answers(const NavMesh& mesh) {
    // Collected in a fixed order so that two meshes can be compared with ==. That comparison is
    // exact: a loaded mesh must give the same floats as the built one, not merely close ones.
    std::vector<Vector3> answers;
    NavMeshPath path;
    mesh.CalculatePath({0, 0, 40}, {40, 0, 0}, path);
    answers.insert(answers.end(), path.corners.begin(), path.corners.end());
    NavMeshHit hit;
    mesh.FindClosestEdge({-1.5f, 0, 25}, hit);
    answers.push_back(hit.position);
    mesh.SamplePosition({10, 0, 20}, 8.0f, hit);
    answers.push_back(hit.position);
    return answers;
  }

  TempFolder folder;
};

TEST_F(NavMeshCacheTest, SecondLoadComesFromTheCacheAndAnswersTheSame) {
  const fs::path nested = folder.Path() / "cache" / "city";
  NavMeshBuildResult first = NavMesh::LoadOrBuild(Junction(), {}, nested);
  ASSERT_TRUE(first.ok()) << first.error;
  EXPECT_FALSE(first.loadedFromCache);
  EXPECT_GT(first.buildSeconds, 0.0);
  ASSERT_TRUE(fs::exists(nested / NavMesh::kCacheFileName));
  for (const auto& entry : fs::directory_iterator(nested))
    EXPECT_EQ(entry.path().filename(), NavMesh::kCacheFileName) << "temp file left behind";

  log.Clear();
  NavMeshBuildResult second = NavMesh::LoadOrBuild(Junction(), {}, nested);
  ASSERT_TRUE(second.ok()) << second.error;
  EXPECT_TRUE(second.loadedFromCache);
  EXPECT_EQ(second.buildSeconds, 0.0);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "NavMesh: loaded"));
  EXPECT_EQ(second.mesh->tileCount(), first.mesh->tileCount());
  EXPECT_EQ(second.mesh->polygonCount(), first.mesh->polygonCount());
  EXPECT_EQ(Answers(*second.mesh), Answers(*first.mesh));
}

TEST_F(NavMeshCacheTest, CacheForOtherGeometryOrSettingsIsRebuiltAndReplaced) {
  NavMeshBuildSettings narrowCar;
  narrowCar.agentRadius = 0.8f;
  NavMeshGeometry moved = Junction();
  // Moving one corner by 1 m keeps the vertex and triangle counts the same, so the mismatch has to
  // be found in the coordinates.
  moved.vertices[0].x -= 1.0f;
  struct Case {
    const char* name;
    NavMeshGeometry geometry;
    NavMeshBuildSettings settings;
  };
  const Case cases[] = {{"other settings", Junction(), narrowCar}, {"other geometry", moved, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the default junction's cache in place before each case; in the second round it replaces
    // what the first case left.
    ASSERT_TRUE(NavMesh::LoadOrBuild(Junction(), {}, folder.Path()).ok());
    log.Clear();
    NavMeshBuildResult rebuilt = NavMesh::LoadOrBuild(c.geometry, c.settings, folder.Path());
    ASSERT_TRUE(rebuilt.ok()) << rebuilt.error;
    EXPECT_FALSE(rebuilt.loadedFromCache);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "does not match"));
    NavMeshBuildResult again = NavMesh::LoadOrBuild(c.geometry, c.settings, folder.Path());
    // Loading now proves that the rebuild replaced the file and did not just return a mesh.
    EXPECT_TRUE(again.loadedFromCache);
  }
  // The narrower car's mesh really is the narrower one.
  NavMeshHit hit;
  NavMeshBuildResult narrow = NavMesh::LoadOrBuild(Junction(), narrowCar, folder.Path());
  ASSERT_TRUE(narrow.mesh->FindClosestEdge({0, 0, 25}, hit));
  EXPECT_NEAR(hit.distance, kHalfWidth - 0.8f, 0.4f);
}

TEST_F(NavMeshCacheTest, CorruptCacheIsLoggedRebuiltAndRewritten) {
  ASSERT_TRUE(NavMesh::LoadOrBuild(Junction(), {}, folder.Path()).ok());
  const std::string good = ReadBytes(CacheFile());
  ASSERT_GT(good.size(), 200u);
  auto flipped = [&](size_t at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  // 100 bytes of 'x' are longer than the file header, so that case reaches the format check. Byte
  // 24 is in the payload length and byte 32 in the checksum. For PatchedTile the offsets count
  // from the tile: 24 is its polygon count and 72 the minimum x of its box.
  const Case cases[] = {
      {"empty file", "", "shorter than its header"},
      {"not a cache", std::string(100, 'x'), "not a navmesh cache"},
      {"truncated", good.substr(0, good.size() - 10), "truncated"},
      {"padded", good + "extra", "truncated or padded"},
      {"flipped byte in a tile", flipped(good.size() / 2), "checksum"},
      {"flipped byte in the payload length", flipped(24), "truncated or padded"},
      {"flipped byte in the checksum", flipped(32), "checksum"},
      {"tile claims a billion polygons", PatchedTile(good, 24, int32_t{1} << 30),
       "tile counts are out of range"},
      {"tile box moved off its square", PatchedTile(good, 72, 1.0e6f), "not its square of the grid"},
      {"polygon without height detail triangles",
       PatchedTile(good, FirstDetailTriangleCount(good), uint8_t{0}), "height detail 0 is out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(CacheFile(), c.bytes);
    log.Clear();
    NavMeshBuildResult result = NavMesh::LoadOrBuild(Junction(), {}, folder.Path());
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_FALSE(result.loadedFromCache);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "is corrupt")) << c.reason;
    EXPECT_TRUE(log.Contains(c.reason));
    // Compares the whole file, so the same input must give the same bytes on each build; a
    // timestamp in the format would break this.
    EXPECT_EQ(ReadBytes(CacheFile()), good);
  }
}

TEST_F(NavMeshCacheTest, UnwritableCacheFolderStillGivesTheMesh) {
  const fs::path blocked = folder.Path() / "blocked";
  // A plain file under that name makes creating the folder fail, whatever rights the test runs
  // with.
  WriteBytes(blocked, "a file where the folder should be");
  NavMeshBuildResult result = NavMesh::LoadOrBuild(Junction(), {}, blocked);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "NavMesh: cache not written"));
}

TEST_F(NavMeshCacheTest, BadInputFailsWithoutTouchingTheCache) {
  ASSERT_TRUE(NavMesh::LoadOrBuild(Junction(), {}, folder.Path()).ok());
  const std::string good = ReadBytes(CacheFile());
  NavMeshGeometry broken = Junction();
  broken.triangles.push_back(0);
  // A valid cache is present, yet the call must fail: bad input may neither be answered from the
  // cache nor replace it.
  NavMeshBuildResult result = NavMesh::LoadOrBuild(broken, {}, folder.Path());
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error.find("multiple of 3"), std::string::npos);
  EXPECT_EQ(ReadBytes(CacheFile()), good);
}

}  // namespace
}  // namespace pc
