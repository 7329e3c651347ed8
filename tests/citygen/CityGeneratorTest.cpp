/*
 * Generates the city of the default seed once and holds it up against the rules the rest of the
 * game relies on. The tests read that one shared map through City(), Roads() and LaneOf(), so they
 * must leave it unchanged, and the seed comparison edits copies. Some checks work on the baked
 * data alone: joints, curves, waiting flags and scenery. Others send the map through MapWriter and
 * MapLoader and wake its lanes in a headless scene. The seed tests compare the written text, which
 * makes any change in generator or writer output visible against the committed assets/city.json.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "HeadlessRuntime.h"
#include "city/CityMeshBuilder.h"
#include "city/MapLoader.h"
#include "city/MapWriter.h"
#include "citygen/CityGenerator.h"
#include "traffic/Bezier.h"
#include "traffic/LaneNetworkBuilder.h"

namespace pc {
namespace {

// An unset or empty PC_SOURCE_DIR falls back to the path compiled in as PC_SOURCE_DIR_DEFAULT, so
// the tests can be pointed at another source tree without a rebuild.
std::filesystem::path SourceDir() {
  const char* env = std::getenv("PC_SOURCE_DIR");
  return env && *env ? std::filesystem::path(env) : std::filesystem::path(PC_SOURCE_DIR_DEFAULT);
}

// The map lives from SetUpTestSuite to TearDownTestSuite, and the accessors dereference sCity
// without a check, so they may be called only from within the tests. One instance serves the whole
// suite, which spares each test a generation of its own.
class CityGeneratorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sCity = new CityMap(CityGenerator::Generate(CityGenerator::kDefaultSeed)); }
  static void TearDownTestSuite() {
    delete sCity;
    sCity = nullptr;
  }
  static const CityMap& City() { return *sCity; }
  // The tests look at the first traffic network only, and the index is unchecked, so a generated
  // city must carry at least one.
  static const std::vector<BakedRoad>& Roads() { return sCity->TrafficData[0].RoadData; }
  // Both ids are direct indices, into Roads() and into that road's Lanes. They must be in range
  // before this is called; the first test is the one that proves it for the joints.
  static const BakedLane& LaneOf(const JointLaneData& j) {
    return Roads()[static_cast<size_t>(j.RoadID)].Lanes[static_cast<size_t>(j.LaneID)];
  }
  static CityMap* sCity;
};
CityMap* CityGeneratorTest::sCity = nullptr;

TEST_F(CityGeneratorTest, TheBakedNetworkKeepsItsInvariantsInTheScene) {
  // Validate answers with an empty string for a valid map. It is an ASSERT because the code below
  // indexes straight into the map's vectors.
  ASSERT_EQ(MapLoader::Validate(City()), "");
  // Through the file, as the game reads it.
  MapLoadResult loaded = MapLoader::LoadText(MapWriter::ToText(City()), "city.json");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  // The runtime is declared before the network, so it is destroyed after it and the scene is still
  // there while network is in use and when it goes.
  test::HeadlessRuntime rt;
  MapTrafficData network;
  rt.Load("City", [&](Scene& s) {
    network = LaneNetworkBuilder::Build(s, loaded.map.TrafficData[0], &s.CreateObject("Traffic").node());
  });
  // The counts are stored beside the vectors they describe, so nothing but the builder keeps the
  // two in step.
  EXPECT_EQ(network.RoadCount, static_cast<int32_t>(network.RoadData.size()));
  EXPECT_EQ(network.RoadData.size(), Roads().size());
  for (size_t r = 0; r < network.RoadData.size(); ++r) {
    const TrafficRoadData& road = network.RoadData[r];
    EXPECT_EQ(road.LaneCount, static_cast<int32_t>(road.Lanes.size()));
    EXPECT_GE(road.LaneCount, 1);
    for (const TrafficLaneData& lane : road.Lanes) {
      EXPECT_EQ(lane.RoadID, static_cast<int32_t>(r));
      EXPECT_EQ(lane.JointLaneCount, static_cast<int32_t>(lane.JointLanes.size()));
      EXPECT_EQ(lane.TotalActiveAIVehicles, static_cast<int32_t>(lane.ActiveAIVehicles.size()));
      for (const JointLaneData& joint : lane.JointLanes) {
        // These bounds are ASSERTs because the ids are used as indices right after. The lower
        // bound comes first: a negative id cast to size_t would turn into a huge index.
        ASSERT_GE(joint.RoadID, 0);
        ASSERT_LT(joint.RoadID, network.RoadCount);
        const TrafficRoadData& next = network.RoadData[static_cast<size_t>(joint.RoadID)];
        ASSERT_GE(joint.LaneID, 0);
        ASSERT_LT(joint.LaneID, next.LaneCount);
      }
      // The lane's nodes, woken in the scene, give back the baked cache bit for bit.
      const BakedLane& baked = Roads()[r].Lanes[static_cast<size_t>(&lane - road.Lanes.data())];
      // The baked twin is found by the lane's offset from road.Lanes.data(). That works only while
      // the loop variable is a reference into the vector; a copy would give a meaningless offset.
      EXPECT_EQ(lane.Bezier->CachedPoints, baked.CachedPoints) << baked.name;
    }
  }
}

// Slot 0 of CachedPoints is the start of a lane and slot 3 its end, whatever its
// ControlPointCount. Straight and quadratic lanes must therefore fill slot 3 too, or a vehicle
// would jump when it changes lanes.
TEST_F(CityGeneratorTest, EveryLaneEndsWhereTheLanesItJoinsBegin) {
  for (const auto& road : Roads())
    for (const auto& lane : road.Lanes)
      for (const JointLaneData& joint : lane.JointLanes)
        EXPECT_EQ(lane.CachedPoints[3], LaneOf(joint).CachedPoints[0])
            << lane.name << " -> " << LaneOf(joint).name;
}

// Rebuilds each lane's curve from its baked points and derives the length and the directions
// again, so a cache that has drifted from its own curve is caught.
TEST_F(CityGeneratorTest, CachedLengthsAndOrientationsAreWhatTheLaneCurveGives) {
  test::HeadlessRuntime rt;
  int checked = 0;
  for (const auto& road : Roads())
    for (const auto& baked : road.Lanes) {
      SCOPED_TRACE(baked.name);
      LaneBezierHandler curve;
      curve.CachedPoints = baked.CachedPoints;
      // The entries are empty: only their number counts here, as it tells the handler the degree
      // of the curve. The positions come from CachedPoints.
      for (int i = 0; i < baked.ControlPointCount; ++i) curve.BezierPoints.emplace_back();
      // Floats are compared without a tolerance, so the bake has to reach its length with the same
      // steps and the same arithmetic as this call.
      EXPECT_EQ(curve.GetLength(10, true), baked.CachedLength);
      EXPECT_GT(baked.CachedLength, 1.0f);
      // The six cached directions belong to t = 0, 0.2, 0.4, 0.6, 0.8 and 1, so both ends of the
      // lane are included.
      for (int i = 0; i < 6; ++i) {
        float t = 0.2f * static_cast<float>(i);
        Quaternion want = Quaternion::LookRotation(curve.GetVelocity(t).normalized(), Vector3::up());
        const Quaternion& got = baked.CachedDir[static_cast<size_t>(i)];
        EXPECT_LT(Quaternion::Angle(got, want), 0.01f) << i;
        // Looking along the lane, upright.
        Vector3 ahead = curve.GetPosition(std::min(1.0f, t + 0.05f), true) -
                        curve.GetPosition(std::max(0.0f, t - 0.05f), true);
        // The chord runs from t - 0.05 to t + 0.05, clamped to the curve: 0 to 0.05 for i = 0,
        // 0.15 to 0.25 for i = 1. It does not use GetVelocity, so it also catches a reversed
        // direction that both sides above would share. A dot product of 0.95 allows about 18
        // degrees for the bend along the chord.
        EXPECT_GT(Vector3::Dot(got * Vector3::forward(), ahead.normalized()), 0.95f) << i;
        // An up axis with y above 0.999 leans less than about 2.6 degrees.
        EXPECT_GT((got * Vector3::up()).y, 0.999f);
      }
      ++checked;
    }
  // Without a floor on the count, a city with no lanes would pass the loops above untested.
  EXPECT_GT(checked, 700);
}

// Every lane but those of the pier belongs to one loop of lanes that a vehicle
// can drive round for ever: nothing strands traffic except the dead end.
TEST_F(CityGeneratorTest, TrafficCanReachEveryLaneFromEveryOtherExceptAtTheDeadEnd) {
  std::map<std::pair<int, int>, int> index;
  std::vector<std::vector<int>> next, prev;
  // Numbers the lanes 0, 1, 2 and so on. The right side of an assignment is evaluated first, so
  // size() is read before the new key is inserted.
  for (size_t r = 0; r < Roads().size(); ++r)
    for (size_t l = 0; l < Roads()[r].Lanes.size(); ++l)
      index[{static_cast<int>(r), static_cast<int>(l)}] = static_cast<int>(index.size());
  next.resize(index.size());
  prev.resize(index.size());
  int deadEnds = 0;
  for (size_t r = 0; r < Roads().size(); ++r)
    for (size_t l = 0; l < Roads()[r].Lanes.size(); ++l) {
      int from = index[{static_cast<int>(r), static_cast<int>(l)}];
      const auto& joints = Roads()[r].Lanes[l].JointLanes;
      if (joints.empty()) {
        ++deadEnds;
        EXPECT_NE(Roads()[r].name.find("Pier"), std::string::npos) << Roads()[r].name;
      }
      for (const auto& j : joints) {
        // The lookup relies on joints that name existing lanes, because operator[] would add an
        // unknown key with the value 0. Each joint is stored in both directions so that the graph
        // can also be walked backwards.
        int to = index[{j.RoadID, j.LaneID}];
        next[static_cast<size_t>(from)].push_back(to);
        prev[static_cast<size_t>(to)].push_back(from);
      }
    }
  EXPECT_EQ(deadEnds, 1);
  // A depth-first search with its own stack instead of recursion. A lane is marked when it is
  // pushed, not when it is popped, so it enters the stack at most once even if several lanes lead
  // to it.
  auto reach = [&](const std::vector<std::vector<int>>& edges, int start) {
    std::vector<bool> seen(edges.size());
    std::vector<int> stack{start};
    seen[static_cast<size_t>(start)] = true;
    while (!stack.empty()) {
      int at = stack.back();
      stack.pop_back();
      for (int to : edges[static_cast<size_t>(at)])
        if (!seen[static_cast<size_t>(to)]) {
          seen[static_cast<size_t>(to)] = true;
          stack.push_back(to);
        }
    }
    return seen;
  };
  int start = index[{0, 0}];
  // Over next the search finds the lanes that can be reached from start, over prev those from
  // which start can be reached. Any two lanes in both sets reach each other by way of start, so
  // two searches replace one from every lane. Road 0, lane 0 must itself lie in the loop for this
  // to hold.
  auto forward = reach(next, start), backward = reach(prev, start);
  int inLoop = 0;
  for (size_t i = 0; i < index.size(); ++i) inLoop += forward[i] && backward[i];
  for (const auto& [key, i] : index) {
    const std::string& name =
        Roads()[static_cast<size_t>(key.first)].Lanes[static_cast<size_t>(key.second)].name;
    if (!(forward[static_cast<size_t>(i)] && backward[static_cast<size_t>(i)])) {
      EXPECT_NE(name.find("Pier"), std::string::npos) << name;
    }
  }
  // Outside the loop: the pier's lane into the dead end and the two turns onto it, and
  // the lane back from the dead end with its two turns onto the ring.
  EXPECT_EQ(inLoop, static_cast<int>(index.size()) - 6);
}

// Point in a triangle, in the ground plane.
bool Covers(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& p) {
  // Twice the signed area of the triangle u, v, w in x and z; height is ignored. With u (0, 0), v
  // (2, 0) and w (1, 1) it gives 2 x 1 - 0 x 1 = 2, and a w on the other side of the edge gives a
  // negative value.
  auto side = [](const Vector3& u, const Vector3& v, const Vector3& w) {
    return (v.x - u.x) * (w.z - u.z) - (v.z - u.z) * (w.x - u.x);
  };
  float d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
  // A point is outside when it lies on different sides of different edges. Asking for mixed signs,
  // not for one given sign, makes the test work for either winding. Values within 1e-3 count as on
  // the edge, so a lane point on the seam between two triangles is covered.
  bool neg = d1 < -1e-3f || d2 < -1e-3f || d3<-1e-3f, pos = d1> 1e-3f || d2 > 1e-3f || d3 > 1e-3f;
  return !(neg && pos);
}

// Tries every sampled lane point against the road triangles until one covers it. Only the ground
// plane is compared, so this says nothing about heights.
TEST_F(CityGeneratorTest, EveryLaneRunsOnTheDrivableSurface) {
  NavMeshGeometry road = CityMeshBuilder::DrivableGeometry(City());
  ASSERT_FALSE(road.triangles.empty());
  int off = 0, points = 0;
  for (const auto& r : Roads())
    for (const auto& lane : r.Lanes) {
      LaneBezierHandler curve;
      curve.CachedPoints = lane.CachedPoints;
      for (int i = 0; i < lane.ControlPointCount; ++i) curve.BezierPoints.emplace_back();
      // Both ends are sampled as well as the middle, since the ends are where a lane passes from
      // one road surface to another.
      for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        Vector3 p = curve.GetPosition(t, true);
        bool covered = false;
        for (size_t k = 0; k + 2 < road.triangles.size() && !covered; k += 3)
          covered = Covers(road.vertices[static_cast<size_t>(road.triangles[k])],
                           road.vertices[static_cast<size_t>(road.triangles[k + 1])],
                           road.vertices[static_cast<size_t>(road.triangles[k + 2])], p);
        ++points;
        if (!covered) {
          ++off;
          ADD_FAILURE() << lane.name << " leaves the road at t=" << t << " " << p;
        }
        // Gives up at the sixth point off the road, so a badly broken city does not flood the
        // output.
        if (off > 5) return;
      }
    }
  // Five samples for each of more than 700 lanes.
  EXPECT_GT(points, 3500);
}

TEST_F(CityGeneratorTest, TheCityExercisesTheWholeTrafficSystem) {
  // Pieces with the same IntersectionID form one junction; a negative id marks an ordinary stretch
  // of road.
  std::map<int, std::vector<const BakedRoad*>> intersections;
  int twoLane = 0, fourLane = 0, quadratic = 0, cubic = 0, waits = 0, dontWaits = 0, curvedRoads = 0;
  for (const auto& road : Roads()) {
    if (road.IntersectionID >= 0) intersections[road.IntersectionID].push_back(&road);
    // The conditional picks the counter and the comparison adds 1 or 0 to it: one lane counts for
    // twoLane, two lanes for fourLane, and a road with more adds nothing.
    if (road.IntersectionID < 0) {
      (road.Lanes.size() == 1 ? twoLane : fourLane) += road.Lanes.size() <= 2;
      for (const auto& lane : road.Lanes) curvedRoads += lane.ControlPointCount == 2 && !lane.IsIntersection;
    }
    for (const auto& lane : road.Lanes) {
      EXPECT_EQ(lane.IsIntersection, road.IntersectionID >= 0);
      // One control point makes a quadratic curve and two a cubic one; straight lanes have none
      // and are counted in neither.
      if (road.IntersectionID >= 0) {
        quadratic += lane.ControlPointCount == 1;
        cubic += lane.ControlPointCount == 2;
      }
      waits += lane.WaitForClearIntersection;
      dontWaits += lane.DontWaitForThisLane;
      EXPECT_FALSE(lane.WaitForClearIntersection && lane.DontWaitForThisLane);
    }
    const CitySurface& surface = City().surfaces[static_cast<size_t>(road.surface)];
    EXPECT_EQ(surface.layer, "Road");
    EXPECT_TRUE(surface.drivable);
  }
  int fourWays = 0, tees = 0;
  // A four-way is baked as two pieces and a T as one, so the number of pieces tells them apart.
  for (const auto& [id, pieces] : intersections) (pieces.size() >= 2 ? fourWays : tees) += 1;
  EXPECT_GE(fourWays, 25);  // 5 x 5 inside the grid, more where the spokes leave it
  EXPECT_GE(tees, 16);
  EXPECT_GT(twoLane, 0);
  EXPECT_GT(fourLane, 0);
  EXPECT_GT(quadratic, 0);
  EXPECT_GT(cubic, 0);
  EXPECT_GT(waits, 0);
  EXPECT_GT(dontWaits, 0);
  EXPECT_GE(curvedRoads, 20);  // the ring

  int lawns = 0, pavements = 0;
  for (const auto& s : City().surfaces) {
    lawns += s.kind == "lawn";
    pavements += s.layer == "Sidewalk";
    if (s.kind == "lawn" || s.kind == "ground") {
      EXPECT_EQ(s.layer, "Ground");
    }
  }
  EXPECT_GE(lawns, 36);  // a 6 x 6 grid of blocks
  EXPECT_GT(pavements, 36);
  EXPECT_GE(City().ramps.size(), 2u);
  int buildings = 0;
  for (const auto& b : City().buildings) buildings += b.layer == "Buildings";
  // The count equals the size only if every box in the list is on the layer "Buildings".
  EXPECT_EQ(buildings, static_cast<int>(City().buildings.size()));
  EXPECT_GT(buildings, 100);
  EXPECT_GE(City().pickups.size(), 30u);
  EXPECT_GE(City().props.size(), 40u);
}

TEST_F(CityGeneratorTest, IntersectionPiecesCarryTheWaitingRulesOfTheirShape) {
  std::map<int, std::vector<const BakedRoad*>> intersections;
  for (const auto& road : Roads())
    if (road.IntersectionID >= 0) intersections[road.IntersectionID].push_back(&road);
  for (const auto& [id, pieces] : intersections) {
    SCOPED_TRACE(pieces.front()->name);
    if (pieces.size() == 2) {
      // A four-way: one movement at a time across it; right turns on their own piece, free.
      for (const auto* piece : pieces) {
        // The piece with the right turns is recognised by "corners" in its name, so the names the
        // generator gives are part of what this test depends on.
        bool corners = piece->name.find("corners") != std::string::npos;
        for (const auto& lane : piece->Lanes) {
          EXPECT_EQ(lane.WaitForClearIntersection, !corners) << lane.name;
          EXPECT_FALSE(lane.DontWaitForThisLane);
          if (corners) {
            EXPECT_EQ(lane.ControlPointCount, 1) << lane.name;
          }
        }
      }
    } else {
      // A T: the through road flows, one right turn off it never waits, the rest wait.
      ASSERT_EQ(pieces.size(), 1u);
      int straight = 0, free = 0, waiting = 0;  // straight on (and crossing over), never waiting
      for (const auto& lane : pieces[0]->Lanes) {
        // A lane without control points is straight. Crossovers are matched by name, because the
        // number of control points would not show that they belong to the through road.
        bool through = lane.ControlPointCount == 0 || lane.name.find("crossover") != std::string::npos;
        straight += through && !lane.WaitForClearIntersection && !lane.DontWaitForThisLane;
        free += lane.DontWaitForThisLane;
        waiting += lane.WaitForClearIntersection;
        if (!through) {
          EXPECT_TRUE(lane.WaitForClearIntersection || lane.DontWaitForThisLane) << lane.name;
        }
      }
      EXPECT_GE(straight, 2);
      EXPECT_GE(free, 1);
      EXPECT_GE(waiting, 3);
    }
  }
}

TEST_F(CityGeneratorTest, TheHarbourHasWaterWithRespawnPointsOnTheQuayAndTheTunnelAGravityZone) {
  ASSERT_EQ(City().water.size(), 1u);
  const CityBox& water = City().water[0];
  EXPECT_EQ(water.tag, "Water");
  EXPECT_EQ(water.layer, "Water");
  ASSERT_GE(City().respawnPoints.size(), 1u);
  ASSERT_LE(City().respawnPoints.size(), 6u);
  for (const auto& p : City().respawnPoints) {
    // Boxes store centre and full size, so half the size leads to an edge. Respawn points must lie
    // in the 20 unit strip west of it and higher than the top of the water.
    float westEdge = water.centre.x - water.size.x * 0.5f;
    EXPECT_LT(p.position.x, westEdge);          // on land
    EXPECT_GT(p.position.x, westEdge - 20.0f);  // beside the water
    EXPECT_GT(p.position.y, water.centre.y + water.size.y * 0.5f);
  }
  ASSERT_EQ(City().gravityZones.size(), 1u);
  const CityBox& zone = City().gravityZones[0];
  EXPECT_EQ(zone.tag, "GravityTrigger");
  auto ceiling = std::find_if(City().buildings.begin(), City().buildings.end(),
                              [](const CityBox& b) { return b.name == "Tunnel Ceiling"; });
  ASSERT_NE(ceiling, City().buildings.end());
  EXPECT_NEAR(ceiling->centre.x, zone.centre.x, 0.01f);
  EXPECT_NEAR(ceiling->centre.z, zone.centre.z, 0.01f);
  // The underside of the ceiling may not reach into the zone. For a zone centred at height 4 and 8
  // high, the top is at 8 and the underside must be at 7.99 or more.
  EXPECT_GE(ceiling->centre.y - ceiling->size.y * 0.5f, zone.centre.y + zone.size.y * 0.5f - 0.01f);
}

TEST_F(CityGeneratorTest, TheSameSeedGivesTheSameFileAndTheStreetPlanNeverChanges) {
  std::string text = MapWriter::ToText(City());
  EXPECT_EQ(MapWriter::ToText(CityGenerator::Generate(CityGenerator::kDefaultSeed)), text);
  CityMap other = CityGenerator::Generate(2);
  EXPECT_NE(MapWriter::ToText(other), text);
  // The seed is written to the file, so it is made equal first. The four lists cleared are the
  // ones a seed may change; whatever remains, such as roads, surfaces, water and respawn points,
  // must give the same text for both seeds.
  CityMap plan = other;
  plan.seed = City().seed;
  plan.buildings.clear();
  plan.ramps.clear();
  plan.pickups.clear();
  plan.props.clear();
  CityMap ours = City();
  ours.buildings.clear();
  ours.ramps.clear();
  ours.pickups.clear();
  ours.props.clear();
  EXPECT_EQ(MapWriter::ToText(plan), MapWriter::ToText(ours));
}

TEST_F(CityGeneratorTest, TheCommittedMapIsTheBakeOfItsSeed) {
  std::filesystem::path path = SourceDir() / "assets" / "city.json";
  MapLoadResult committed = MapLoader::LoadFile(path);
  ASSERT_TRUE(committed.ok) << committed.error;
  // Read as binary so that no line ending is translated before the comparison.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The map is generated from the seed in the committed file, so that file need not use the
  // default seed. Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole files.
  EXPECT_TRUE(text.str() == MapWriter::ToText(CityGenerator::Generate(committed.map.seed)))
      << "assets/city.json is out of date: run citygen --seed " << committed.map.seed
      << " --out assets/city.json";
}

}  // namespace
}  // namespace pc
