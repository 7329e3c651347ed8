#pragma once

#include "city/CityMap.h"
#include "traffic/SmallTrafficMap.h"

namespace pc::test {

// The two-road network of SmallTrafficMap on a road surface, plus one of
// everything the scene places. Floats are awkward in decimal (0.1, 1/3) so a
// round trip that loses a bit shows.
inline CityMap SmallCityMap() {
  CityMap map;
  map.seed = 77;
  map.name = "Small";
  map.playerStart = {"Start", {0.1f, 0.2f, 1.0f / 3.0f}, 90.0f};

  map.TrafficData = {SmallTrafficMap()};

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
  pavement.polygons.push_back(
      {{8, 0.12f, 25}, {{6, 0.12f, 0}, {6, 0.12f, 50}, {10, 0.12f, 50}, {10, 0.12f, 0}}});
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
