/*
 * Takes the shipped city from its file to a running scene and asks that scene what the game would
 * ask: which layer a ray hits, which tags and triggers objects carry, whether the navigation mesh
 * is active. The map is loaded once for the suite and only read; each test has its own headless
 * runtime. Further tests write damaged copies of the file to a temporary folder. They check that a
 * cut file is refused by name and that the driving scene falls back to flat ground without
 * traffic.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "HeadlessRuntime.h"
#include "content/CityContent.h"
#include "content/CityNavigation.h"
#include "content/GamePlayScene.h"
#include "platform/nav/NavMesh.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "traffic/Bezier.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {
namespace {

// The whole load result is kept, error text included, so a city that fails to load is reported by
// a test with its reason and not lost during set-up. The runtime is a plain member, because every
// test gets a new fixture and so a new scene.
class CitySceneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sLoaded = new MapLoadResult(LoadCityMap()); }
  static void TearDownTestSuite() {
    delete sLoaded;
    sLoaded = nullptr;
  }
  static MapLoadResult* sLoaded;
  test::HeadlessRuntime rt;
};
MapLoadResult* CitySceneTest::sLoaded = nullptr;

TEST_F(CitySceneTest, TheShippedCityLoadsAndStandsInTheScene) {
  ASSERT_TRUE(sLoaded->ok) << sLoaded->error;
  const CityMap& map = sLoaded->map;
  CityObjects city;
  // The time is only printed; no limit is enforced.
  auto started = std::chrono::steady_clock::now();
  rt.Load("City", [&](Scene& s) { city = BuildCity(s, map); });
  rt.Frames(1);
  std::cout << "city scene built in "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s\n";

  // BuildCity must keep the order of the map, as the loop pairs object i with surface i. The sizes
  // are asserted first so that the pairing stays in range.
  ASSERT_EQ(city.surfaces.size(), map.surfaces.size());
  for (size_t i = 0; i < city.surfaces.size(); ++i)
    EXPECT_EQ(city.surfaces[i]->layer(), Layers::NameToLayer(map.surfaces[i].layer)) << map.surfaces[i].name;
  EXPECT_EQ(city.traffic.RoadCount, static_cast<int32_t>(map.TrafficData[0].RoadData.size()));
  EXPECT_EQ(city.respawnPoints.size(), map.respawnPoints.size());
  EXPECT_EQ(city.playerStart, map.playerStart.position);

  // Every lane lies on a road collider: straight down from above its middle
  // the first thing on layer "Road" is the road at the lane's height.
  const uint32_t road = Layers::GetMask({"Road"});
  int lanes = 0;
  for (const auto& r : city.traffic.RoadData)
    for (const auto& lane : r.Lanes) {
      Vector3 p = lane.Bezier->GetPosition(0.5f, true);
      RaycastHit hit;
      // The ray starts 10 above the lane and may travel 30, and the mask lets it hit nothing but
      // "Road". It is an ASSERT because hit is read straight afterwards.
      ASSERT_TRUE(Physics::Raycast(p + Vector3::up() * 10.0f, Vector3::down(), hit, 30.0f, road))
          << lane.StartLane->name();
      EXPECT_NEAR(hit.point.y, p.y, 0.01f);
      EXPECT_EQ(hit.object().layer(), Layers::NameToLayer("Road"));
      ++lanes;
    }
  EXPECT_GT(lanes, 800);

  // The things the game reacts to carry the tags it looks for.
  for (SceneObject* cash : city.pickups) {
    EXPECT_TRUE(cash->CompareTag("Pickup"));
    ASSERT_NE(cash->GetComponent<SphereCollider>(), nullptr);
    EXPECT_TRUE(cash->GetComponent<SphereCollider>()->isTrigger());
  }
  for (SceneObject* ramp : city.ramps) {
    EXPECT_TRUE(ramp->CompareTag("Booster"));
    EXPECT_EQ(ramp->layer(), Layers::NameToLayer("Ramp"));
    // The boost trigger is a child of the ramp and carries the same tag, so the tag is found
    // whichever of the two objects is asked.
    SceneNode* boost = ramp->node().Find("Boost");
    ASSERT_NE(boost, nullptr);
    EXPECT_TRUE(boost->owner().CompareTag("Booster"));
    EXPECT_TRUE(boost->owner().GetComponent<BoxCollider>()->isTrigger());
  }
  for (SceneObject* zone : city.gravityZones) {
    EXPECT_TRUE(zone->CompareTag("GravityTrigger"));
    EXPECT_TRUE(zone->GetComponent<BoxCollider>()->isTrigger());
  }
  ASSERT_EQ(city.water.size(), 1u);
  EXPECT_TRUE(city.water[0]->CompareTag("Water"));
  EXPECT_EQ(city.water[0]->layer(), Layers::NameToLayer("Water"));
  for (SceneObject* b : city.buildings) EXPECT_EQ(b->layer(), Layers::NameToLayer("Buildings"));
  for (SceneObject* p : city.props) EXPECT_EQ(p->layer(), Layers::NameToLayer("Props"));

  // Driving off the quay ends in the water; the ground holds a car everywhere else.
  const CityBox& harbour = map.water[0];
  // Starting 20 above the centre of the water and going 19 down, the ray ends 1 above that centre.
  // No road, ground or pavement may lie in that stretch, or a car would be held up over the
  // harbour.
  EXPECT_FALSE(Physics::Raycast(harbour.centre + Vector3::up() * 20.0f, Vector3::down(), 19.0f,
                                Layers::GetMask({"Road", "Ground", "Sidewalk"})));
  EXPECT_TRUE(Physics::Raycast(harbour.centre + Vector3::up() * 20.0f, Vector3::down(), 40.0f,
                               Layers::GetMask({"Water"}), true));
  EXPECT_TRUE(Physics::Raycast({-300, 5, 300}, Vector3::down(), 10.0f, Layers::GetMask({"Ground"})));

  // The roads' navigation mesh is active while the city stands, and only then.
  NavMesh* nav = NavMesh::active();
  ASSERT_NE(nav, nullptr);
  // Compares addresses: the active mesh must be the very one held by the city's own
  // CityNavigation, not another with the same content.
  EXPECT_EQ(nav, city.root->GetComponent<CityNavigation>()->mesh().get());
  NavMeshHit onRoad;
  Vector3 lanePoint = city.traffic.RoadData[0].Lanes[0].Bezier->GetPosition(0.5f, true);
  EXPECT_TRUE(nav->SamplePosition(lanePoint, 2.0f, onRoad));
  NavMeshHit onLawn;
  EXPECT_FALSE(nav->SamplePosition({-200, 0.13f, -200}, 1.0f, onLawn));  // the middle of a block
  // Loading another scene takes the city away, and the active mesh has to go with it.
  rt.Load("Empty", [](Scene&) {});
  EXPECT_EQ(NavMesh::active(), nullptr);
}

TEST_F(CitySceneTest, ATruncatedCityFileIsRefusedWithTheFilesName) {
  ASSERT_TRUE(sLoaded->ok);
  std::ifstream in(CityMapPath(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto dir = std::filesystem::temp_directory_path() / "pc-city-scene-test";
  std::filesystem::create_directories(dir);
  auto path = dir / "city.json";
  std::string whole = text.str();
  // One cut loses two thirds of the file, the other only its last 10 bytes. The second shows that
  // a file is refused even when nearly all of it is there.
  for (size_t keep : {whole.size() / 3, whole.size() - 10}) {
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // LoadCityMap reads them. Truncating matters because the second, longer text reuses the path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, keep);
    MapLoadResult result = LoadCityMap(path);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(path.string() + ": not a complete JSON document"), std::string::npos)
        << result.error;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(CitySceneTest, TheDrivingSceneStandsOnTheCityAndOnFlatGroundWithoutTrafficWhenTheMapIsBroken) {
  rt.Load(GamePlayScene::kName, [](Scene& s) { GamePlayScene::Build(s); });
  TrafficLaneManager* traffic = rt.scene().FindObjectOfType<TrafficLaneManager>();
  ASSERT_NE(traffic, nullptr);
  ASSERT_EQ(traffic->TrafficData.size(), 1u);
  EXPECT_EQ(traffic->TrafficData[0].RoadCount,
            static_cast<int32_t>(sLoaded->map.TrafficData[0].RoadData.size()));
  EXPECT_EQ(traffic->RoadLayer, Layers::GetMask({"Road"}));
  EXPECT_NE(rt.scene().Find("City"), nullptr);
  EXPECT_EQ(rt.scene().Find("PositionToCreatePlayer")->node().position(), sLoaded->map.playerStart.position);

  auto dir = std::filesystem::temp_directory_path() / "pc-city-broken-map";
  std::filesystem::create_directories(dir);
  {
    std::ifstream in(CityMapPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string broken = text.str();
    // The 12 characters searched for are replaced by 12 others, so only the version changes and
    // the file stays valid JSON. If the text were not found, replace would throw, so the test
    // cannot go on with an undamaged file.
    broken.replace(broken.find("\"version\": 1"), 12, "\"version\": 9");
    std::ofstream(dir / "city.json", std::ios::binary) << broken;
  }
  // The variable belongs to the whole process. It is set just for this load and removed before any
  // check, so later loads find the real assets again.
  setenv("PC_ASSET_DIR", dir.string().c_str(), 1);
  // Cleared so that the error looked for below can only come from the broken load.
  rt.log.Clear();
  rt.Load("Broken", [](Scene& s) { GamePlayScene::Build(s); });
  unsetenv("PC_ASSET_DIR");
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(
      rt.log.Contains(LogLevel::Error, "The city could not be loaded: " + (dir / "city.json").string() +
                                           ": version: is 9 but this game reads version 1"));
  // Looked up again because the earlier pointer belonged to the scene that has been replaced. The
  // manager still exists without a city; it just has no networks.
  traffic = rt.scene().FindObjectOfType<TrafficLaneManager>();
  ASSERT_NE(traffic, nullptr);
  EXPECT_TRUE(traffic->TrafficData.empty());
  EXPECT_EQ(rt.scene().Find("City"), nullptr);
  EXPECT_NE(rt.scene().Find("Ground"), nullptr);
}

}  // namespace
}  // namespace pc
