#pragma once

#include <cstdint>
#include <vector>

#include "traffic/TrafficRoadData.h"

namespace pc {

// The traffic network of one map. A road's index in RoadData is its road id.
struct MapTrafficData {
  MapTrafficData() = default;

  // Length of RoadData.
  int32_t RoadCount = 0;
  std::vector<TrafficRoadData> RoadData;
};

}  // namespace pc
