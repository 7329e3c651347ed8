/*
 * Writes a small city map to text with MapWriter and reads it back with MapLoader: a good map must
 * return unchanged, and a damaged one must be refused with an error that says what is wrong. The
 * Breakage table damages the parsed JSON, so that a chosen field is wrong in text that is
 * otherwise well formed. Damage that a JSON value can't hold, such as 1e999 or a cut-off file, is
 * done to the text itself. The last test makes the round trip through real files in a temporary
 * folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "SmallCityMap.h"
#include "city/MapLoader.h"
#include "city/MapWriter.h"

namespace pc {
namespace {

using Json = nlohmann::json;

// Compares the bits, not the values: -0 and 0 count as different, and a NaN equals a NaN with the
// same bits, the reverse of ==.
bool Same(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
void ExpectSame(const Vector3& a, const Vector3& b) {
  EXPECT_TRUE(Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z)) << a << " vs " << b;
}

TEST(MapLoaderTest, AMapReadsBackBitForBit) {
  CityMap map = test::SmallCityMap();
  // Floats that are awkward to write: thirds, tenths, the extremes, a subnormal.
  map.TrafficData[0].RoadData[0].Lanes[0].CachedLength = std::numeric_limits<float>::max();
  // The extremes go into lengths and a yaw, because a point as large as the greatest float would
  // break the world limit.
  map.TrafficData[0].RoadData[0].Lanes[1].CachedLength = std::numeric_limits<float>::denorm_min();
  map.buildings[0].yaw = std::numeric_limits<float>::min();
  // 2^16 - 2^-8 needs every bit of a float and lies inside the world's limit.
  map.buildings[0].centre = {1e-7f, -1.0f / 7.0f, 65535.99609375f};
  // The text is kept for the last check, where the map read back is written again and must match
  // it character for character.
  std::string text = MapWriter::ToText(map);
  MapLoadResult result = MapLoader::LoadText(text);
  ASSERT_TRUE(result.ok) << result.error;
  const CityMap& back = result.map;

  EXPECT_EQ(back.version, CityMap::kVersion);
  EXPECT_EQ(back.seed, 77u);
  EXPECT_EQ(back.name, "Small");
  ExpectSame(back.playerStart.position, map.playerStart.position);
  // Sizes are asserted, not just expected, because the indexing that follows would run past the
  // end of a shorter list.
  ASSERT_EQ(back.TrafficData.size(), 1u);
  const auto& roads = back.TrafficData[0].RoadData;
  ASSERT_EQ(roads.size(), 2u);
  for (size_t r = 0; r < roads.size(); ++r) {
    const BakedRoad& want = map.TrafficData[0].RoadData[r];
    EXPECT_EQ(roads[r].name, want.name);
    EXPECT_EQ(roads[r].IntersectionID, want.IntersectionID);
    EXPECT_EQ(roads[r].surface, want.surface);
    ASSERT_EQ(roads[r].Lanes.size(), want.Lanes.size());
    for (size_t l = 0; l < want.Lanes.size(); ++l) {
      const BakedLane& a = roads[r].Lanes[l];
      const BakedLane& b = want.Lanes[l];
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.RoadID, b.RoadID);
      EXPECT_EQ(a.ControlPointCount, b.ControlPointCount);
      EXPECT_TRUE(Same(a.CachedLength, b.CachedLength));
      // A lane has exactly 4 points and 6 rotations; the loader refuses any other number.
      for (size_t i = 0; i < 4; ++i) ExpectSame(a.CachedPoints[i], b.CachedPoints[i]);
      for (size_t i = 0; i < 6; ++i) EXPECT_EQ(a.CachedDir[i], b.CachedDir[i]);
      EXPECT_EQ(a.IsIntersection, b.IsIntersection);
      EXPECT_EQ(a.WaitForClearIntersection, b.WaitForClearIntersection);
      EXPECT_EQ(a.DontWaitForThisLane, b.DontWaitForThisLane);
      EXPECT_EQ(a.JointLanes, b.JointLanes);
    }
  }
  // From here on many of the expected values are those of SmallCityMap written out as literals, so
  // a change to that map has to be repeated here.
  ASSERT_EQ(back.surfaces.size(), 2u);
  EXPECT_EQ(back.surfaces[0].strips[0].right[1], Vector3(6, 0, 50));
  EXPECT_EQ(back.surfaces[0].markings[0].dash, 3.0f);
  EXPECT_EQ(back.surfaces[1].polygons[0].outline.size(), 4u);
  EXPECT_TRUE(Same(back.buildings[0].yaw, map.buildings[0].yaw));
  ExpectSame(back.buildings[0].centre, map.buildings[0].centre);
  EXPECT_EQ(back.ramps[0].height, 2.5f);
  EXPECT_EQ(back.gravityZones[0].tag, "GravityTrigger");
  EXPECT_EQ(back.water[0].layer, "Water");
  EXPECT_EQ(back.respawnPoints.size(), 2u);
  EXPECT_EQ(back.pickups[0].name, "Cash 1");
  EXPECT_EQ(back.props[0].kind, "cone");
  // The same map always gives the same text.
  EXPECT_EQ(MapWriter::ToText(back), text);
}

// One way of breaking a good map file, and what the error must name.
struct Breakage {
  const char* what;
  std::function<void(Json&)> change;
  const char* error;
};

// Gives a reference into j for the edits to write through. On a JSON object that isn't const, []
// adds a missing key with a null value, so a misspelt name would add a field and leave the real
// one alone.
Json& Lane(Json& j, int road, int lane) {
  return j["TrafficData"][0]["RoadData"][road]["Lanes"][lane];
}

TEST(MapLoaderTest, ABrokenMapFailsWithAnErrorNamingThePlace) {
  // Fields such as RoadCount repeat the length of a list, and the loader refuses the map when the
  // two disagree. Those cases change the count and leave the list alone, so a RoadCount of 5 is
  // reported against the 2 roads that are there.
  const Breakage cases[] = {
      {"wrong version", [](Json& j) { j["version"] = 2; },
       "map: version: is 2 but this game reads version 1"},
      {"not a city map", [](Json& j) { j["format"] = "recipe"; }, "format: is \"recipe\""},
      {"missing version", [](Json& j) { j.erase("version"); }, "map: top level: missing field \"version\""},
      {"missing lane field", [](Json& j) { Lane(j, 1, 0).erase("CachedLength"); },
       "TrafficData[0].RoadData[1].Lanes[0]: missing field \"CachedLength\""},
      {"missing joint field", [](Json& j) { Lane(j, 0, 1)["JointLanes"][1].erase("LaneID"); },
       "TrafficData[0].RoadData[0].Lanes[1].JointLanes[1]: missing field \"LaneID\""},
      {"road count", [](Json& j) { j["TrafficData"][0]["RoadCount"] = 5; },
       "TrafficData[0].RoadCount: is 5 but RoadData holds 2"},
      {"lane count", [](Json& j) { j["TrafficData"][0]["RoadData"][1]["LaneCount"] = 1; },
       "TrafficData[0].RoadData[1].LaneCount: is 1 but Lanes holds 2"},
      {"joint count", [](Json& j) { Lane(j, 0, 1)["JointLaneCount"] = 3; },
       "TrafficData[0].RoadData[0].Lanes[1].JointLaneCount: is 3 but JointLanes holds 2"},
      {"map count", [](Json& j) { j["MapCount"] = 0; }, "MapCount: is 0 but TrafficData holds 1"},
      {"joint to a missing lane", [](Json& j) { Lane(j, 0, 1)["JointLanes"][1]["LaneID"] = 7; },
       "TrafficData[0].RoadData[0].Lanes[1].JointLanes[1]: names lane 7 of road 1, which does not exist"},
      {"joint to a missing road", [](Json& j) { Lane(j, 1, 1)["JointLanes"][0]["RoadID"] = 9; },
       "TrafficData[0].RoadData[1].Lanes[1].JointLanes[0]: names road 9, which does not exist (the map has 2 "
       "roads)"},
      {"joint to a negative lane", [](Json& j) { Lane(j, 0, 0)["JointLanes"][0]["LaneID"] = -1; },
       "names lane -1 of road 1"},
      {"lane of another road", [](Json& j) { Lane(j, 1, 0)["RoadID"] = 0; },
       "TrafficData[0].RoadData[1].Lanes[0].RoadID: is 0 but the lane belongs to road 1"},
      {"too many control points", [](Json& j) { Lane(j, 1, 1)["ControlPointCount"] = 3; },
       "Lanes[1].ControlPointCount: must be 0, 1 or 2"},
      {"three cached points", [](Json& j) { Lane(j, 0, 0)["CachedPoints"].erase(3); },
       "Lanes[0].CachedPoints: must hold 4 points, holds 3"},
      {"five orientations", [](Json& j) { Lane(j, 0, 0)["CachedDir"].erase(0); },
       "Lanes[0].CachedDir: must hold 6 rotations, holds 5"},
      {"not a rotation",
       [](Json& j) {
         // Four finite numbers, but of length 2 where a rotation needs length 1.
         Lane(j, 1, 0)["CachedDir"][2] = {0, 0, 0, 2};
       },
       "TrafficData[0].RoadData[1].Lanes[0].CachedDir[2]: is not a unit rotation"},
      {"a short point",
       [](Json& j) {
         Lane(j, 0, 0)["CachedPoints"][1] = {1, 2};
       },
       "Lanes[0].CachedPoints[1]: must be a list of 3 numbers"},
      {"text for a number", [](Json& j) { Lane(j, 0, 0)["CachedLength"] = "long"; },
       "Lanes[0].CachedLength: must be a number"},
      {"fraction for a count", [](Json& j) { Lane(j, 0, 0)["JointLaneCount"] = 1.5; },
       "Lanes[0].JointLaneCount: must be a whole number"},
      {"huge id", [](Json& j) { Lane(j, 0, 0)["RoadID"] = 1ll << 40; }, "Lanes[0].RoadID: is out of range"},
      {"negative length", [](Json& j) { Lane(j, 0, 0)["CachedLength"] = -1.0; },
       "Lanes[0].CachedLength: must be a finite length of at least 0"},
      {"number beyond a float", [](Json& j) { Lane(j, 0, 0)["CachedPoints"][0][2] = 1e39; },
       "TrafficData[0].RoadData[0].Lanes[0].CachedPoints[0][2]: is not a finite number"},
      {"bad intersection id", [](Json& j) { j["TrafficData"][0]["RoadData"][0]["IntersectionID"] = -2; },
       "RoadData[0].IntersectionID: must be -1 or an intersection id"},
      {"missing surface", [](Json& j) { j["TrafficData"][0]["RoadData"][0]["surface"] = 2; },
       "RoadData[0].surface: names surface 2, which does not exist"},
      {"unknown layer", [](Json& j) { j["surfaces"][1]["layer"] = "Lava"; },
       "surfaces[1].layer: names no layer (\"Lava\")"},
      {"ragged strip", [](Json& j) { j["surfaces"][0]["strips"][0]["left"].erase(1); },
       "surfaces[0].strips[0]: left holds 1 points but right holds 2"},
      {"flat building", [](Json& j) { j["buildings"][0]["size"][1] = 0; },
       "buildings[0].size: must be finite and above 0 on every axis"},
      {"unknown prop", [](Json& j) { j["props"][0]["kind"] = "piano"; }, "props[0].kind: is \"piano\""},
      {"no respawn point", [](Json& j) { j["respawnPoints"] = Json::array(); },
       "respawnPoints: holds 0 points; the scene needs 1 to 6"},
      {"seven respawn points",
       [](Json& j) {
         // The small map has 2 respawn points, and 5 more make 7, one over the most allowed.
         for (int i = 0; i < 5; ++i) j["respawnPoints"].push_back(j["respawnPoints"][0]);
       },
       "respawnPoints: holds 7 points; the scene needs 1 to 6"},
      {"list for an object", [](Json& j) { j["playerStart"] = Json::array(); },
       "playerStart: must be an object"},
      {"object for a list", [](Json& j) { j["pickups"] = Json::object(); }, "pickups: must be a list"},
  };
  // Parsed once; each case below changes a copy, so the damage never adds up.
  const Json good = Json::parse(MapWriter::ToText(test::SmallCityMap()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json broken = good;
    c.change(broken);
    // No name is passed here, so errors start with the default "map: ".
    MapLoadResult result = MapLoader::LoadText(broken.dump());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    EXPECT_TRUE(result.map.TrafficData.empty());
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
  }
}

// A value like 1e39 is too large for a float but fits the double that the JSON library keeps, so
// it is reported by its field. 1e999 is too large for a double as well, and its error names the
// line of the text instead.
TEST(MapLoaderTest, NumbersTooLargeForAnyFloatAreRefused) {
  std::string text = MapWriter::ToText(test::SmallCityMap());
  const std::string from = "\"CachedLength\": 123.456";
  auto at = text.find(from);
  // replace would throw on npos, so a change to this length in the small map stops the test here.
  ASSERT_NE(at, std::string::npos);
  // Lines count from 1, so this is one more than the newlines before the match. The replacement
  // holds no newline, so the number is right for both values.
  const size_t line =
      1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
  for (const char* number : {"1e999", "-1e999"}) {
    std::string broken = text;
    broken.replace(at, from.size(), std::string("\"CachedLength\": ") + number);
    MapLoadResult result = MapLoader::LoadText(broken);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "map: line " + std::to_string(line) + ": " + number + " is not a finite number");
  }
}

TEST(MapLoaderTest, ATruncatedOrGarbledFileIsNotAMap) {
  std::string text = MapWriter::ToText(test::SmallCityMap());
  // The length 3 is given because the text starts with a zero byte, at which a plain C string
  // would end.
  std::vector<std::string> inputs = {
      "", "   ", "{", "[1, 2, 3]", "null", std::string("\x00\xff\xfe", 3), "{\"format\": }"};
  // Cuts after 1 character and then at steps of a thirteenth of the length, about 13 prefixes in
  // all. The text has to have at least 13 characters, or the step would be 0 and the loop would
  // not end.
  for (size_t cut = 1; cut + 2 < text.size(); cut += text.size() / 13) inputs.push_back(text.substr(0, cut));
  // Two characters go, since losing a final newline alone would leave complete JSON.
  inputs.push_back(text.substr(0, text.size() - 2));
  for (const auto& input : inputs) {
    // The second argument takes the place of "map" at the start of the error.
    MapLoadResult result = MapLoader::LoadText(input, "city.json");
    EXPECT_FALSE(result.ok) << input.size();
    EXPECT_EQ(result.error.rfind("city.json: ", 0), 0u) << result.error;
  }
  EXPECT_NE(MapLoader::LoadText(text.substr(0, text.size() / 2)).error.find("not a complete JSON document"),
            std::string::npos);
  // Complete JSON of the wrong kind gets a different message from JSON that breaks off.
  EXPECT_NE(MapLoader::LoadText("[1]").error.find("top level: must be an object"), std::string::npos);
}

TEST(MapLoaderTest, FilesAreReadWholeAndAMissingFileIsAnError) {
  auto dir = std::filesystem::temp_directory_path() /
             ("pc-map-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  auto path = dir / "city.json";
  ASSERT_TRUE(MapWriter::WriteFile(test::SmallCityMap(), path).ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "city.json.tmp"));
  MapLoadResult loaded = MapLoader::LoadFile(path);
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(loaded.map.TrafficData[0].RoadData.size(), 2u);

  MapLoadResult missing = MapLoader::LoadFile(dir / "nowhere.json");
  EXPECT_FALSE(missing.ok);
  // Just the end of the path is compared, as the folder in front of it depends on the machine.
  EXPECT_NE(missing.error.find("nowhere.json: cannot open the map file"), std::string::npos);
  // WriteFile doesn't create missing folders; it reports the failure in its result.
  EXPECT_FALSE(MapWriter::WriteFile(test::SmallCityMap(), dir / "no-such-folder" / "city.json").ok);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pc
