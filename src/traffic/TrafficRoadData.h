#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Object.h"
#include "traffic/TrafficLaneData.h"

namespace pc {

class SceneObject;

// One road of a map: a run of lanes that share a direction of travel, or one
// piece of an intersection. Lane 0 is the kerb lane; the index grows towards the
// centre of the street, so a vehicle yielding moves from lane i to lane i - 1.
struct TrafficRoadData {
  TrafficRoadData() = default;

  // The road's object in the scene. Not read while the game runs.
  Ref<SceneObject> RoadObj;
  // Length of Lanes.
  int32_t LaneCount = 0;
  // -1 for an ordinary road; >= 0 marks one piece of the intersection of that
  // id (all its pieces share it). No vehicle is spawned on an intersection road.
  int32_t IntersectionID = -1;
  // A closed road cannot be entered at a lane end.
  bool RoadClosed = false;
  std::vector<TrafficLaneData> Lanes;
};

}  // namespace pc
