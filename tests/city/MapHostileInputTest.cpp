// Damaged and hostile map files: each is refused with its file and the place in
// it named, and building meshes from the damaged map in memory still ends.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "SmallCityMap.h"
#include "TempFolder.h"
#include "city/CityMeshBuilder.h"
#include "city/MapLimits.h"
#include "city/MapLoader.h"
#include "city/MapWriter.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// The unnamed stream flushes and closes at the end of the statement, so the file is complete when
// this returns. Binary mode keeps the text byte for byte.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The small map's text with `from` replaced by `to`.
std::string EditedText(const std::string& from, const std::string& to) {
  std::string text = MapWriter::ToText(test::SmallCityMap());
  auto at = text.find(from);
  // Only the first match is replaced. Without a match the good map's text comes back unchanged,
  // and a test that expects a refusal then fails.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Every mesh the game builds from a map, as the city scene builds them.
void BuildMeshes(const CityMap& map) {
  for (const CitySurface& surface : map.surfaces) {
    MeshData mesh = CityMeshBuilder::SurfaceMesh(surface);
    size_t points = 0;
    // A quad has 6 indices, so indexCount / 6 counts painted quads. A line without dashes paints
    // one quad for each segment, fewer than its points, which is why the points are added to the
    // bound.
    for (const MarkingLine& line : surface.markings) points += line.points.size();
    // However short the dashes, a line paints no more than its cap.
    EXPECT_LE(mesh.submeshes[1].indexCount / 6, 2 * (MapLimits::kMaxDashesPerLine + 1) + points);
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    // The results from here on are dropped: what counts is that the calls return on damaged input.
    CityMeshBuilder::SurfaceTriangles(surface, vertices, triangles);
  }
  for (const CityRamp& ramp : map.ramps) CityMeshBuilder::RampMesh(ramp);
  CityMeshBuilder::DrivableGeometry(map);
}

// One damaged map: a change to the good small map in memory (written out as
// its file), or a file made some other way; and what the error must say.
struct HostileMap {
  const char* what;
  // Each case sets either change or make and leaves the other empty. With change there is a map in
  // memory to validate and to build meshes from; with make there is just a file.
  std::function<void(CityMap&)> change;
  std::function<void(const fs::path&)> make;
  const char* error;
  // What the in-memory checks say when it differs from the loader (a NaN is
  // written as null, which the loader finds is not a number).
  const char* checkError = nullptr;
};

// Gives a reference into the map, so writing through it damages the map itself. The map must have
// at least one lane.
BakedLane& FirstLane(CityMap& m) {
  return m.TrafficData[0].RoadData[0].Lanes[0];
}

TEST(MapHostileInputTest, AHostileMapIsRefusedNamingFileAndPlaceAndItsMeshesStillEnd) {
  const HostileMap cases[] = {
      {"building of 1e30 m",
       [](CityMap& m) {
         // Errors name the axes by index: x is [0], y is [1] and z is [2]. The value 1e30 fits a
         // float, so it survives the trip through the file and fails on the world limit, not as a
         // broken number.
         m.buildings[0].size = {1e30f, 30, 10};
       },
       {},
       "buildings[0].size[0]: is 1e+30, beyond the world limit of 100000 m"},
      {"water of 1e30 m",
       [](CityMap& m) { m.water[0].size.y = 1e30f; },
       {},
       "water[0].size[1]: is 1e+30, beyond the world limit"},
      {"gravity zone 1e30 m away",
       [](CityMap& m) { m.gravityZones[0].centre.x = -1e30f; },
       {},
       "gravityZones[0].centre[0]: is -1e+30, beyond the world limit"},
      {"road strip point 1e30 m away",
       [](CityMap& m) { m.surfaces[0].strips[0].left[1].z = 1e30f; },
       {},
       "surfaces[0].strips[0].left[1][2]: is 1e+30, beyond the world limit"},
      {"lane point 1e30 m away",
       [](CityMap& m) { FirstLane(m).CachedPoints[3].x = 1e30f; },
       {},
       "TrafficData[0].RoadData[0].Lanes[0].CachedPoints[3][0]: is 1e+30"},
      {"ramp of 1e30 m",
       [](CityMap& m) { m.ramps[0].length = 1e30f; },
       {},
       "ramps[0].length: is 1e+30, beyond the world limit"},
      {"marking 1e30 m wide",
       [](CityMap& m) { m.surfaces[0].markings[0].width = 1e30f; },
       {},
       "surfaces[0].markings[0].width: is 1e+30"},
      {"player start a metre past the limit",
       [](CityMap& m) { m.playerStart.position.x = 100001.0f; },
       {},
       "playerStart.position[0]: is 100001, beyond the world limit"},
      {"NaN point",
       [](CityMap& m) { m.surfaces[1].polygons[0].centre.y = NAN; },
       {},
       "surfaces[1].polygons[0].centre[1]: must be a number",
       "surfaces[1].polygons[0].centre[1]: is not a finite number"},
      {"infinite yaw",
       [](CityMap& m) { m.pickups[0].yaw = INFINITY; },
       {},
       "pickups[0].yaw: must be a number",
       "pickups[0].yaw: is not a finite number"},
      {"a lane with 65 joints",
       [](CityMap& m) {
         FirstLane(m).JointLanes.assign(65, {1, 0});
       },
       {},
       "TrafficData[0].RoadData[0].Lanes[0].JointLanes: holds 65 entries, more than the 64 a map may hold "
       "there"},
      {"a count beyond any list",
       {},
       [](const fs::path& p) { WriteText(p, EditedText("\"MapCount\": 1", "\"MapCount\": 4294967296")); },
       "MapCount: is out of range"},
      {"dash and gap of 1e-30 m",
       [](CityMap& m) {
         // Away from zero a float doesn't change when 2e-30 is added, so a walk along the line in
         // steps of dash and gap would stand still. BuildMeshes shows that the builder ends all
         // the same.
         m.surfaces[0].markings[0].dash = 1e-30f;
         m.surfaces[0].markings[0].gap = 1e-30f;
       },
       {},
       "surfaces[0].markings[0].dash: is 1e-30; dash and gap must each be 0 or at least 0.05 m"},
      {"gap of 1 mm",
       [](CityMap& m) { m.surfaces[0].markings[0].gap = 0.001f; },
       {},
       "surfaces[0].markings[0].gap: is 0.001; dash and gap must each be 0 or at least 0.05 m"},
      {"200000 dashes on one line",
       [](CityMap& m) {
         MarkingLine& line = m.surfaces[0].markings[0];
         // The line is 20000 m long and dash plus gap is 0.1 m, which makes 200000 dashes, twice
         // the cap. Each number is within its own limit, so only the total can be refused.
         line.points = {{2, 0, -10000}, {2, 0, 10000}};
         line.dash = line.gap = 0.05f;
       },
       {},
       "surfaces[0].markings[0]: would paint 200000 dashes, more than the 100000 of a line"},
      {"dashes along a line 1e30 m long",
       [](CityMap& m) { m.surfaces[0].markings[0].points.back().z = 1e30f; },
       {},
       "surfaces[0].markings[0].points[1][2]: is 1e+30"},
      {"a ragged strip",
       [](CityMap& m) {
         // Each side would do by itself; it is the unequal lengths that are wrong, and the mesh
         // builder also gets this strip.
         m.surfaces[0].strips[0].left.push_back({-2, 0, 100});
       },
       {},
       "surfaces[0].strips[0]: left holds 3 points but right holds 2"},
      {"a link to /dev/zero",
       {},
       [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "is not a regular file (a device, pipe or socket), not a map file"},
      {"a pipe",
       {},
       [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "is not a regular file (a device, pipe or socket), not a map file"},
      {"a folder", {}, [](const fs::path& p) { fs::create_directory(p); }, "is a folder, not a map file"},
      {"a file past the size limit",
       {},
       [](const fs::path& p) {
         // resize_file needs a file that exists. One byte over the limit is the smallest size that
         // must be refused.
         WriteText(p, "{");
         fs::resize_file(p, MapLimits::kMaxFileBytes + 1);  // sparse: nothing is written
       },
       "is larger than 64 MB, too large for a map file"},
      {"truncated JSON",
       {},
       [](const fs::path& p) {
         std::string text = MapWriter::ToText(test::SmallCityMap());
         WriteText(p, text.substr(0, text.size() / 2));
       },
       "not a complete JSON document"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, since some leave a link, pipe or folder under the name
    // city.json.
    test::TempFolder dir("pc-hostile-map");
    const fs::path path = dir.Path() / "city.json";
    CityMap map = test::SmallCityMap();
    if (c.change) {
      c.change(map);
      WriteText(path, MapWriter::ToText(map));
    } else {
      // Reading /dev/zero would never end, and opening a pipe that has no writer would block, so
      // for these a hang is also a failure.
      c.make(path);
    }
    MapLoadResult loaded = MapLoader::LoadFile(path);
    EXPECT_FALSE(loaded.ok);
    // rfind with position 0 tests whether the error begins with the path.
    EXPECT_EQ(loaded.error.rfind(path.string() + ": ", 0), 0u) << loaded.error;
    EXPECT_NE(loaded.error.find(c.error), std::string::npos) << loaded.error;
    EXPECT_EQ(loaded.error.find('\n'), std::string::npos);
    // A refused file hands back no half-read map.
    EXPECT_TRUE(loaded.map.TrafficData.empty() && loaded.map.surfaces.empty());
    if (c.change) {
      std::string fault = MapLoader::Validate(map);
      EXPECT_NE(fault.find(c.checkError ? c.checkError : c.error), std::string::npos) << fault;
      // The meshes are built although the map was refused, so the builder may not count on the
      // loader having checked its input.
      BuildMeshes(map);
    }
  }
}

TEST(MapHostileInputTest, PointsAndSizesUpToTheLimitAndTheShortestDashesAreAccepted) {
  CityMap map = test::SmallCityMap();
  // The limit itself is allowed, with either sign; the table above has 100001 m refused.
  const float limit = MapLimits::kMaxExtent;
  map.buildings[0].centre = {-limit, 0, limit};
  map.buildings[0].size = {limit, limit, limit};
  map.playerStart.position = {limit, -limit, 0};
  MarkingLine& line = map.surfaces[0].markings[0];
  // Both at the minimum of 0.05 m give a dash every 0.1 m, and 5000 / 0.1 = 50000.
  line.dash = line.gap = MapLimits::kMinDash;
  line.points = {{2, 0, 0}, {2, 0, 5000}};  // 50000 dashes, half the cap
  MapLoadResult loaded = MapLoader::LoadText(MapWriter::ToText(map));
  ASSERT_TRUE(loaded.ok) << loaded.error;
  MeshData mesh = CityMeshBuilder::SurfaceMesh(loaded.map.surfaces[0]);
  // Float steps along 5 km gain a few dashes.
  EXPECT_NEAR(mesh.submeshes[1].indexCount / 6.0, 50000.0, 50.0);
}

}  // namespace
}  // namespace pc
