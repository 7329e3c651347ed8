// The driving scene on a hostile map file: the map is refused, named in the
// log, and the drive goes on on flat ground without traffic.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "HeadlessRuntime.h"
#include "SmallCityMap.h"
#include "TempFolder.h"
#include "city/MapWriter.h"
#include "content/GamePlayScene.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {
namespace {

// Each case puts a bad city.json into a folder of its own and loads the scene in a fresh runtime,
// so nothing carries over from one case to the next.
TEST(MapHostileGamePlayTest, ARefusedMapGivesFlatGroundAndTheDriveRuns) {
  struct Case {
    const char* what;
    void (*make)(const std::filesystem::path&);
    const char* error;
  };
  const Case cases[] = {
      {"a building of 1e30 m",
       [](const std::filesystem::path& p) {
         CityMap map = test::SmallCityMap();
         map.buildings[0].size.x = 1e30f;
         std::ofstream(p, std::ios::binary) << MapWriter::ToText(map);
       },
       ": buildings[0].size[0]: is 1e+30, beyond the world limit of 100000 m"},
      {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
       ": is a folder, not a map file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder dir("pc-hostile-city");
    c.make(dir.Path() / "city.json");
    test::HeadlessRuntime rt;
    // The variable has to be set before Load and is removed straight after it, so that later tests
    // in this process don't get this folder.
    setenv("PC_ASSET_DIR", dir.Path().c_str(), 1);
    rt.Load(GamePlayScene::kName, [](Scene& s) { GamePlayScene::Build(s); });
    unsetenv("PC_ASSET_DIR");
    EXPECT_TRUE(rt.log.Contains(
        LogLevel::Error, "The city could not be loaded: " + (dir.Path() / "city.json").string() + c.error));
    EXPECT_EQ(rt.scene().Find("City"), nullptr);
    EXPECT_NE(rt.scene().Find("Ground"), nullptr);
    TrafficLaneManager* traffic = rt.scene().FindObjectOfType<TrafficLaneManager>();
    // The lane manager is there even without a map, just with no data; the assert guards the use
    // of the pointer below.
    ASSERT_NE(traffic, nullptr);
    EXPECT_TRUE(traffic->TrafficData.empty());
    // Runs the scene for a while, because an empty traffic list could still trip the updates after
    // the load has gone well.
    rt.Seconds(2.0f);
    EXPECT_NE(rt.scene().Find("Ground"), nullptr);
  }
}

}  // namespace
}  // namespace pc
