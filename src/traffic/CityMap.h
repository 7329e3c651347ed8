#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"
#include "traffic/JointLaneData.h"

namespace pc {

// A baked city as the map file carries it: the traffic network with each lane's
// cached curve data, the road and ground surfaces, and everything the driving
// scene places. Plain data without scene objects; MapLoader reads it,
// MapWriter writes it, LaneNetworkBuilder and the GamePlay builder turn it into
// scene objects. World coordinates in metres, y up; yaw in degrees (a positive
// yaw turns +z towards +x).

// One lane of the network, as baked by the map tool.
struct BakedLane {
  std::string name;
  // Index of the lane's own road in the map's roads.
  int32_t RoadID = 0;
  // P0..P3. With fewer than two control points the unused entries are the origin.
  std::array<Vector3, 4> CachedPoints{};
  // Number of control points (the lane curve's BezierPoints) [Limit: 0..2].
  int32_t ControlPointCount = 0;
  // [Units: m] Length measured with accuracy 10 (a curve to t = 0.9; a straight lane end to end).
  float CachedLength = 0.0f;
  // Looking along the curve (world up) at t = 0, 0.2, 0.4, 0.6, 0.8, 1.
  std::array<Quaternion, 6> CachedDir{};
  bool IsIntersection = false;
  bool WaitForClearIntersection = false;
  bool DontWaitForThisLane = false;
  // The lanes that follow this one; none makes it a dead end.
  std::vector<JointLaneData> JointLanes;
};

// One road: lanes sharing a direction of travel (lane 0 at the kerb), or one
// piece of an intersection.
struct BakedRoad {
  std::string name;
  // -1 for an ordinary road, else the id of the intersection this road is a piece of.
  int32_t IntersectionID = -1;
  // Index into CityMap::surfaces of the surface this road runs on; -1 for none.
  int32_t surface = -1;
  std::vector<BakedLane> Lanes;
};

// The traffic network of one map; a road's index is its road id.
struct BakedTrafficMap {
  std::vector<BakedRoad> RoadData;
};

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
