#pragma once

#include <cstdint>

namespace pc {

// A link from a lane's end to a lane a vehicle may continue into.
struct JointLaneData {
  JointLaneData(int32_t roadId, int32_t laneId) : RoadID(roadId), LaneID(laneId) {}

  // Road id of the following lane in the active map.
  int32_t RoadID = 0;
  // Lane id of the following lane within that road.
  int32_t LaneID = 0;

  bool operator==(const JointLaneData&) const = default;
};

}  // namespace pc
