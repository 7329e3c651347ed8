#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/Vector3.h"
#include "traffic/BakedTrafficMap.h"

namespace pc {

// A baked city as the map file carries it: the traffic network with each lane's
// cached curve data (traffic/BakedTrafficMap.h), the road and ground surfaces,
// and everything the driving scene places. Plain data without scene objects;
// MapLoader reads it, MapWriter writes it (both from the one field list of
// city/MapFields.h), LaneNetworkBuilder and the GamePlay builder turn it into
// scene objects. World coordinates in metres, y up; yaw in degrees (a positive
// yaw turns +z towards +x).

// A band of surface given by cross-sections: row i runs from left[i] to right[i]
// (left and right as seen travelling from row 0 to the last row). [Limit: >= 2 rows]
struct SurfaceStrip {
  std::vector<Vector3> left;
  std::vector<Vector3> right;
};

// A surface shaped as a star around `centre`: every outline point is seen from
// the centre, in clockwise order seen from above. [Limit: >= 3 points]
struct SurfacePolygon {
  Vector3 centre;
  std::vector<Vector3> outline;
};

// A painted line along a polyline: dashes of `dash` metres with `gap` metres
// between them (a gap of 0 paints a solid line). [Units: m]
struct MarkingLine {
  std::vector<Vector3> points;
  float width = 0.15f;
  float dash = 0.0f;
  float gap = 0.0f;
};

// One piece of ground: a road, a junction, a pavement, a kerb, a lawn, the quay.
// The renderer draws its strips and polygons with the surface material and its
// markings with the marking material; colliders use the surface only.
struct CitySurface {
  std::string name;
  // "road", "junction", "pavement", "kerb", "lawn", "ground", "quay", "pier".
  std::string kind;
  // Engine layer name ("Road", "Ground", "Sidewalk").
  std::string layer;
  // Part of the drivable surface the navigation mesh is built from.
  bool drivable = false;
  std::vector<SurfaceStrip> strips;
  std::vector<SurfacePolygon> polygons;
  std::vector<MarkingLine> markings;
};

// An upright box turned by `yaw` about its centre: a building, a wall, a volume.
struct CityBox {
  std::string name;
  std::string layer;
  std::string tag;
  Vector3 centre;
  // [Units: m] full size along the box's own x, y, z.
  Vector3 size;
  float yaw = 0.0f;
};

// A wedge ramp: its low edge at `position`, rising along its yaw direction to
// `height` over `length`. [Units: m]
struct CityRamp {
  std::string name;
  Vector3 position;
  float yaw = 0.0f;
  float length = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// A placed point: a respawn point or a cash pickup.
struct CityPoint {
  std::string name;
  Vector3 position;
  float yaw = 0.0f;
};

// One physical prop (cone, barrel, crate) standing on the ground at `position`.
struct CityProp {
  std::string name;
  // "cone", "barrel" or "crate".
  std::string kind;
  Vector3 position;
  float yaw = 0.0f;
};

struct CityMap {
  // The format version this game reads and writes.
  static constexpr int32_t kVersion = 1;
  static constexpr const char* kFormat = "patrol-city-map";

  int32_t version = kVersion;
  uint64_t seed = 0;
  std::string name;
  // The traffic network of each map; the index is the map id.
  std::vector<BakedTrafficMap> TrafficData;
  std::vector<CitySurface> surfaces;
  // Static boxes: buildings (layer "Buildings"), tunnel shell, barriers, walls.
  std::vector<CityBox> buildings;
  std::vector<CityRamp> ramps;
  // Trigger volumes of the gravity zones (tag "GravityTrigger").
  std::vector<CityBox> gravityZones;
  // Water volumes (layer "Water", tag "Water"); a car inside one has fallen in.
  std::vector<CityBox> water;
  // Where a car that fell into water comes back [Limit: 1..6 points].
  std::vector<CityPoint> respawnPoints;
  // Cash pickups (tag "Pickup").
  std::vector<CityPoint> pickups;
  std::vector<CityProp> props;
  // Where the player's car starts.
  CityPoint playerStart;
};

}  // namespace pc
