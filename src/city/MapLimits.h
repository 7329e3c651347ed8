#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "city/CityMap.h"

namespace pc {

// How large a city map may be. A map beyond these is refused when it is read
// and by the map tool before it writes one. Every limit is far beyond any city
// we bake (the shipped one spans about 2 km, holds 300 roads of up to 20 lanes,
// 235 surfaces and lines of up to 123 points) and small enough that the meshes,
// colliders and navigation mesh built from a map stay sound.
struct MapLimits {
  // [Units: m] Every coordinate and every size in a map (points, box centres and
  // sizes, ramp and marking sizes) lies within 100 km of the origin on each axis.
  // Floats still resolve a centimetre out there; sizes like 1e30 overflow the
  // physics world's bounding boxes and wreck its memory.
  static constexpr float kMaxExtent = 100000.0f;
  // [Units: m] A marking's dash and gap are each 0 or at least this long, so a
  // painted line never splits into more dashes than floats can place.
  static constexpr float kMinDash = 0.05f;
  // Dashes along one marking line at most (a 2 km street dashed 3 m / 6 m has 222).
  static constexpr size_t kMaxDashesPerLine = 100000;
  // [Units: bytes] The largest map file read: 64 MB, fifty times the shipped city.
  static constexpr uintmax_t kMaxFileBytes = uintmax_t{64} << 20;

  // Longest lists, each per holder: traffic maps per city, roads per map, lanes
  // per road, joints per lane, surfaces per city, strips / polygons / markings
  // per surface, points per line (strip rows, outline points, marking points),
  // and placements of each kind (buildings, ramps, gravity zones, water volumes,
  // pickups, props) per city.
  static constexpr size_t kMaxMaps = 16;
  static constexpr size_t kMaxRoads = 65536;
  static constexpr size_t kMaxLanesPerRoad = 256;
  static constexpr size_t kMaxJointsPerLane = 64;
  static constexpr size_t kMaxSurfaces = 65536;
  static constexpr size_t kMaxPiecesPerSurface = 4096;
  static constexpr size_t kMaxPointsPerLine = 65536;
  static constexpr size_t kMaxPlacements = 65536;

  // The longest list of T a map may hold.
  template <class T>
  static constexpr size_t MaxItems() {
    if constexpr (std::is_same_v<T, BakedTrafficMap>)
      return kMaxMaps;
    else if constexpr (std::is_same_v<T, BakedRoad>)
      return kMaxRoads;
    else if constexpr (std::is_same_v<T, BakedLane>)
      return kMaxLanesPerRoad;
    else if constexpr (std::is_same_v<T, JointLaneData>)
      return kMaxJointsPerLane;
    else if constexpr (std::is_same_v<T, CitySurface>)
      return kMaxSurfaces;
    else if constexpr (std::is_same_v<T, SurfaceStrip> || std::is_same_v<T, SurfacePolygon> ||
                       std::is_same_v<T, MarkingLine>)
      return kMaxPiecesPerSurface;
    else if constexpr (std::is_same_v<T, Vector3>)
      return kMaxPointsPerLine;
    else {
      static_assert(std::is_same_v<T, CityBox> || std::is_same_v<T, CityRamp> ||
                        std::is_same_v<T, CityPoint> || std::is_same_v<T, CityProp>,
                    "every list of a map has a limit");
      return kMaxPlacements;
    }
  }
};

}  // namespace pc
