#pragma once

#include "platform/math/Quaternion.h"
#include "traffic/CityMap.h"

namespace pc::test {

// A two-road network with a straight, a quadratic and a cubic lane, a dead end
// and a loop, plus one of everything the scene places. Lane points lie on the
// map tool's 1/64 m grid, as in a baked city; other floats are awkward in decimal
// (0.1, 1/3) so a round trip that loses a bit shows.
inline CityMap SmallCityMap() {
  CityMap map;
  map.seed = 77;
  map.name = "Small";
  map.playerStart = {"Start", {0.1f, 0.2f, 1.0f / 3.0f}, 90.0f};

  BakedTrafficMap traffic;
  BakedRoad main;
  main.name = "Main northbound";
  main.surface = 0;
  BakedLane kerb;
  kerb.name = "Main lane 1";
  kerb.RoadID = 0;
  kerb.CachedPoints = {Vector3{0, 0, 0}, Vector3{}, Vector3{}, Vector3{0, 0, 50}};
  kerb.CachedLength = 50.0f;
  kerb.JointLanes = {{1, 0}};
  BakedLane inner = kerb;
  inner.name = "Main lane 2";
  inner.CachedPoints = {Vector3{3.5f, 0, 0}, Vector3{}, Vector3{}, Vector3{3.5f, 0, 50}};
  inner.JointLanes = {{1, 0}, {1, 1}};
  main.Lanes = {kerb, inner};

  BakedRoad turn;
  turn.name = "Corner";
  turn.IntersectionID = 0;
  turn.surface = 0;
  BakedLane right;
  right.name = "Corner right";
  right.RoadID = 1;
  right.ControlPointCount = 1;
  right.CachedPoints = {Vector3{0, 0, 50}, Vector3{0, 0, 60}, Vector3{}, Vector3{10, 0, 60}};
  right.CachedLength = 1.0f / 3.0f;
  right.IsIntersection = true;
  right.DontWaitForThisLane = true;
  for (int i = 0; i < 6; ++i)
    right.CachedDir[static_cast<size_t>(i)] = Quaternion::Euler(0, 18.0f * static_cast<float>(i), 0);
  BakedLane loop;
  loop.name = "Corner loop";
  loop.RoadID = 1;
  loop.ControlPointCount = 2;
  loop.CachedPoints = {Vector3{3.5f, 0, 50}, Vector3{3.5f, 0, 70}, Vector3{0.125f, 0, -20}, Vector3{0, 0, 0}};
  loop.CachedLength = 123.456f;
  loop.IsIntersection = true;
  loop.WaitForClearIntersection = true;
  loop.JointLanes = {{0, 0}};
  turn.Lanes = {right, loop};
  traffic.RoadData = {main, turn};
  map.TrafficData = {traffic};

  CitySurface road;
  road.name = "Main";
  road.kind = "road";
  road.layer = "Road";
  road.drivable = true;
  road.strips.push_back({{{-2, 0, 0}, {-2, 0, 50}}, {{6, 0, 0}, {6, 0, 50}}});
  road.markings.push_back({{{2, 0, 0}, {2, 0, 50}}, 0.15f, 3.0f, 6.0f});
  CitySurface pavement;
  pavement.name = "Pavement";
  pavement.kind = "pavement";
  pavement.layer = "Sidewalk";
  pavement.polygons.push_back({{8, 0.12f, 25}, {{6, 0.12f, 0}, {6, 0.12f, 50}, {10, 0.12f, 50}, {10, 0.12f, 0}}});
  map.surfaces = {road, pavement};

  map.buildings = {{"Tower", "Buildings", "Untagged", {20, 15, 25}, {10, 30, 10}, 0.1f}};
  map.ramps = {{"Ramp", {-20, -0.05f, 10}, 45.0f, 12.0f, 6.0f, 2.5f}};
  map.gravityZones = {{"Zone", "Trigger", "GravityTrigger", {0, 4, 25}, {8, 8, 20}, 0.0f}};
  map.water = {{"Pond", "Water", "Water", {-40, -5, 0}, {20, 8, 20}, 0.0f}};
  map.respawnPoints = {{"Respawn 1", {-30, 0.12f, 0}, 270.0f}, {"Respawn 2", {-30, 0.12f, 20}, 270.0f}};
  map.pickups = {{"Cash 1", {8, 1.12f, 20}, 0.0f}};
  map.props = {{"Cone 1", "cone", {9, 0.12f, 5}, 33.0f}};
  return map;
}

}  // namespace pc::test
