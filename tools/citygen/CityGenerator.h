#pragma once

#include <cstdint>

#include "city/CityMap.h"

namespace pc {

// Lays out Patrol City and bakes it into a map: the street plan of CityLayout
// turned into a traffic network (roads per direction of travel, intersection
// pieces with their waiting rules, turning curves, joints, cached lengths and
// orientations), the road, junction, pavement, lawn and quay surfaces, the
// buildings, the gravity tunnel, the harbour's water with the respawn points on
// its quay, ramps, cash pickups and prop clusters. The street plan is fixed; the
// seed varies buildings, ramps, pickups and props. The same seed gives the same
// map, bit for bit.
class CityGenerator {
 public:
  static constexpr uint64_t kDefaultSeed = 1;
  static CityMap Generate(uint64_t seed);
};

}  // namespace pc
