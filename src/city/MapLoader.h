#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "city/CityMap.h"

namespace pc {

struct MapLoadResult {
  bool ok = false;
  CityMap map;        // complete and checked when ok; empty otherwise
  std::string error;  // one line naming the file and the place in it; empty when ok
};

// Reads a baked city from its map file and checks it before anyone builds a
// scene from it: the format name and version, every field's presence and type,
// every count against the length of the list it counts, every joint against the
// lanes that exist, every lane's road id against its own road, every number for
// being finite, and every point, size and list against the limits of
// MapLimits.h. The file must be a regular file of at most
// MapLimits::kMaxFileBytes. The first fault ends the read with an error such as
//   "city.json: TrafficData[0].RoadData[12].Lanes[1].JointLanes[0]: names road 900, which does not exist (the
//   map has 310 roads)"
// and nothing of the broken map is returned. Never throws.
class MapLoader {
 public:
  static MapLoadResult LoadFile(const std::filesystem::path& path);
  // `sourceName` starts every error line (the file name, for LoadFile).
  static MapLoadResult LoadText(std::string_view text, std::string_view sourceName = "map");

  // The checks that go beyond the file's shape, on a map in memory (what the
  // loader runs after reading, and the map tool before writing): joints name
  // existing lanes, each lane's RoadID is its road's index, control point counts
  // are 0..2, rotations are unit length, surfaces have known layers and whole
  // geometry, road surfaces exist, there are 1 to 6 respawn points, and no
  // point, size, dash or list goes beyond MapLimits.
  // Returns the first fault as "<place>: <problem>", or an empty string.
  static std::string Validate(const CityMap& map);
};

}  // namespace pc
