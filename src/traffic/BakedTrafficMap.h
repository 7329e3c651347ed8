#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"
#include "traffic/JointLaneData.h"

namespace pc {

// The traffic network of a baked city as the map file carries it: roads and
// lanes with each lane's cached curve data. Plain data without scene objects;
// the city map (city/CityMap.h) holds one per map, LaneNetworkBuilder turns one
// into scene objects. World coordinates in metres, y up.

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
  // Index into the city map's surfaces of the surface this road runs on; -1 for none.
  int32_t surface = -1;
  std::vector<BakedLane> Lanes;
};

// The traffic network of one map; a road's index is its road id.
struct BakedTrafficMap {
  std::vector<BakedRoad> RoadData;
};

}  // namespace pc
