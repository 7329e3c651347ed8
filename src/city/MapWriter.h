#pragma once

#include <filesystem>
#include <string>

#include "city/CityMap.h"

namespace pc {

struct MapWriteResult {
  bool ok = false;
  std::string error;  // one line; empty when ok
};

// Writes a baked city in the map file format that MapLoader reads (JSON, with
// the format name and version first; the fields of MapFields.h in their order). Every float is written in the
// shortest form that reads back to the same float, so a map survives a round trip bit for bit, and the same
// map always gives the same text.
class MapWriter {
 public:
  static std::string ToText(const CityMap& map);
  // Writes to a temporary file beside `path` and renames it over `path`, so a
  // failed write never leaves half a map behind.
  static MapWriteResult WriteFile(const CityMap& map, const std::filesystem::path& path);
};

}  // namespace pc
