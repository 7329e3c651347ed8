/*
 * Turns the JSON text of a city map into a CityMap, or into one error line that starts with the
 * source's name. LoadFile refuses by file kind and size, then hands the bytes to LoadText, which
 * parses them to a JSON tree, copies that into a map through the Read overloads and passes the map
 * to Validate. The Read overloads judge the shape of each value; Validate judges a whole map in
 * memory, limits first and then the links between its parts. Faults travel as MapFault exceptions,
 * so the first one found ends the work and is the one reported. The result receives the map after
 * every check has passed.
 */
#include "city/MapLoader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <type_traits>
#include <utility>

#include "city/MapFields.h"
#include "city/MapLimits.h"
#include "platform/core/Layers.h"

namespace pc {

namespace {

using Json = nlohmann::json;

// A fault found while reading; caught in LoadText and turned into the result's
// error. Never leaves this file.
struct MapFault {
  // The place and the problem, without the source's name; LoadText puts that in front.
  std::string text;
};

// Since this does not return, code after a failed test needs no else branch: Get dereferences its
// iterator and CheckTraffic indexes a road right after the tests that guard them.
[[noreturn]] void Fail(const std::string& place, const std::string& problem) {
  throw MapFault{place + ": " + problem};
}

// Index("TrafficData[0]", "RoadData", 3) gives "TrafficData[0].RoadData[3]"; an empty place gives
// no leading dot.
std::string Index(const std::string& place, const char* key, size_t i) {
  return (place.empty() ? std::string() : place + ".") + key + "[" + std::to_string(i) + "]";
}
std::string Member(const std::string& place, const char* key) {
  return place.empty() ? std::string(key) : place + "." + key;
}
// The root's place is the empty text, which would leave an error starting with a bare colon.
std::string Where(const std::string& place) {
  return place.empty() ? std::string("top level") : place;
}

// The shortest text that reads back as `value`.
std::string Number(float value) {
  char buffer[32];
  // to_chars writes no terminating zero, so the text is built from the range up to `end`.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

// A count too large for any integer type still reads as digits.
std::string WholeNumber(double value) {
  // The largest double has 309 digits before the point, so 400 characters hold any finite value
  // with its sign and terminator.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

// Where a value stands in the file ("TrafficData[0].RoadData[3].name"): a
// member `key` of its parent, or entry `index` of its parent list. Linked
// through the reader's stack and spelled out only for an error, so reading a
// good map builds no text.
struct Place {
  // Not owned: a Place must not outlive the one it was made from. Temporaries such as at.Entry(0)
  // last until the call they are passed to returns, which is long enough. A null parent marks the
  // root.
  const Place* parent = nullptr;
  const char* key = nullptr;
  size_t index = 0;

  Place Field(const char* name) const { return {this, name, 0}; }
  Place Entry(size_t i) const { return {this, nullptr, i}; }
  std::string Text() const {
    // Builds from the root down, so the parent's text comes first: "TrafficData", then
    // "TrafficData[0]", then "TrafficData[0].RoadData". The root adds nothing.
    if (!parent) return {};
    std::string text = parent->Text();
    if (key) return text.empty() ? std::string(key) : text + "." + key;
    return text + "[" + std::to_string(index) + "]";
  }
};

// How far from the origin a map reaches, as errors name it.
const std::string kWorldLimit = std::to_string(static_cast<int64_t>(MapLimits::kMaxExtent)) + " m";

[[noreturn]] void Fail(const Place& place, const std::string& problem) {
  Fail(place.Text(), problem);
}

// Reading the file: one Read per kind of member, records through their field
// list (MapFields.h). Each checks the JSON value's shape and fails naming the
// place; what the values mean is checked afterwards, on the whole map.

const Json& Get(const Json& obj, const Place& place, const char* key) {
  // Fields are looked up by name, so their order in the file does not matter, and a key that no
  // field list asks for is ignored.
  auto it = obj.find(key);
  if (it == obj.end()) Fail(Where(place.Text()), std::string("missing field \"") + key + "\"");
  return *it;
}

// Serves the stored counts, which look at a sibling list before that list itself is read. Its
// shape has to be tested here, because a JSON value that is not a list also answers size().
const Json& ListOf(const Json& obj, const Place& place, const char* key) {
  const Json& value = Get(obj, place, key);
  if (!value.is_array()) Fail(place.Field(key), "must be a list");
  return value;
}

void Read(const Json& value, const Place& at, std::string& out) {
  if (!value.is_string()) Fail(at, "must be a text");
  out = value.get_ref<const std::string&>();
}

void Read(const Json& value, const Place& at, int32_t& out) {
  // A number written with a fraction or exponent, such as 3.0, is held as floating point and
  // refused here.
  if (!value.is_number_integer()) Fail(at, "must be a whole number");
  // The parser keeps non-negative whole numbers as unsigned. They are compared unsigned because a
  // huge one would wrap when read as int64_t: 18446744073709551615 would become -1 and pass the
  // range test.
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      Fail(at, "is out of range");
  } else {
    int64_t v = value.get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
      Fail(at, "is out of range");
  }
  out = static_cast<int32_t>(value.get<int64_t>());
}

void Read(const Json& value, const Place& at, uint64_t& out) {
  // A negative number is held as signed and so fails this test; what remains fits uint64_t without
  // a range test.
  if (!value.is_number_unsigned()) Fail(at, "must be a whole number of at least 0");
  out = value.get<uint64_t>();
}

void Read(const Json& value, const Place& at, bool& out) {
  if (!value.is_boolean()) Fail(at, "must be true or false");
  out = value.get<bool>();
}

void Read(const Json& value, const Place& at, float& out) {
  if (!value.is_number()) Fail(at, "must be a number");
  double d = value.get<double>();
  // The second test catches numbers that are finite as a double but not as a float: 1e39 passes
  // the first and turns infinite when narrowed.
  if (!std::isfinite(d) || !std::isfinite(static_cast<float>(d))) Fail(at, "is not a finite number");
  out = static_cast<float>(d);
}

void Read(const Json& value, const Place& at, Vector3& out) {
  // The size is tested before indexing, as operator[] on a const JSON list does not check its
  // bounds.
  if (!value.is_array() || value.size() != 3) Fail(at, "must be a list of 3 numbers");
  Read(value[0], at.Entry(0), out.x);
  Read(value[1], at.Entry(1), out.y);
  Read(value[2], at.Entry(2), out.z);
}

// The file order is x, y, z, w, with w last. Unit length is not tested here but in CheckTraffic.
void Read(const Json& value, const Place& at, Quaternion& out) {
  if (!value.is_array() || value.size() != 4) Fail(at, "must be a list of 4 numbers");
  Read(value[0], at.Entry(0), out.x);
  Read(value[1], at.Entry(1), out.y);
  Read(value[2], at.Entry(2), out.z);
  Read(value[3], at.Entry(3), out.w);
}

// These three call one another: a record reads its lists, and a list reads its records, down to
// plain values.
template <class T, size_t N>
void Read(const Json& value, const Place& at, std::array<T, N>& out);
template <class T>
void Read(const Json& value, const Place& at, std::vector<T>& out);
template <MapRecord T>
void Read(const Json& value, const Place& at, T& record);

template <class T, size_t N>
void Read(const Json& value, const Place& at, std::array<T, N>& out) {
  // The error text below knows two words, points and rotations, so another element type needs a
  // word of its own there.
  static_assert(std::is_same_v<T, Vector3> || std::is_same_v<T, Quaternion>);
  if (!value.is_array()) Fail(at, "must be a list");
  if (value.size() != N)
    Fail(at, "must hold " + std::to_string(N) + (std::is_same_v<T, Vector3> ? " points" : " rotations") +
                 ", holds " + std::to_string(value.size()));
  for (size_t i = 0; i < N; ++i) Read(value[i], at.Entry(i), out[i]);
}

// An empty entry to read into (a joint has no empty constructor of its own).
template <class T>
T Blank() {
  if constexpr (std::is_same_v<T, JointLaneData>)
    return JointLaneData(0, 0);
  else
    return T{};
}

template <class T>
void Read(const Json& value, const Place& at, std::vector<T>& out) {
  if (!value.is_array()) Fail(at, "must be a list");
  constexpr size_t kMax = MapLimits::MaxItems<T>();
  // Tested before reserve, so an overlong list is refused before any room is made for its entries.
  if (value.size() > kMax)
    Fail(at, "holds " + std::to_string(value.size()) + " entries, more than the " + std::to_string(kMax) +
                 " a map may hold there");
  out.clear();
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // Each entry is filled completely before it joins the list. If it fails, `out` keeps the
    // entries before it, and LoadText drops the whole unfinished map.
    T item = Blank<T>();
    Read(value[i], at.Entry(i), item);
    out.push_back(std::move(item));
  }
}

// Reads the fields of one record (a JSON object) in the order of its field list.
class FieldReader {
 public:
  FieldReader(const Json& obj, const Place& place) : mObj(obj), mPlace(place) {}

  template <class T>
  void operator()(const char* key, T&& member) {
    using V = std::remove_cvref_t<T>;
    // Every listed field is required, the markers included: a map without "format" fails just like
    // one without "surfaces".
    const Json& value = Get(mObj, mPlace, key);
    const Place at = mPlace.Field(key);
    if constexpr (std::is_same_v<V, MapFormatField>) {
      std::string format;
      // Read into a local, since the marker has no member to hold it; the text is compared and
      // then dropped.
      Read(value, at, format);
      if (format != CityMap::kFormat)
        Fail(at, "is \"" + format + "\", not a city map (\"" + CityMap::kFormat + "\")");
    } else if constexpr (IsMapVersionField<V>::value) {
      // The marker holds a reference, so this writes straight into the map's version.
      Read(value, at, member.version);
      if (member.version != CityMap::kVersion)
        Fail(at, "is " + std::to_string(member.version) + " but this game reads version " +
                     std::to_string(CityMap::kVersion));
    } else if constexpr (IsMapCountField<V>::value) {
      // A stored count must equal the length of the list it counts.
      int32_t count = 0;
      Read(value, at, count);
      // Compares with the list in the JSON, not with member.list: a count stands before its list
      // in the field lists, so the member is still empty at this point. A LaneCount of 3 beside 2
      // Lanes fails at LaneCount.
      size_t length = ListOf(mObj, mPlace, member.listName).size();
      // The sign is tested first, because a negative count would turn into a huge size_t in the
      // cast.
      if (count < 0 || static_cast<size_t>(count) != length)
        Fail(at,
             "is " + std::to_string(count) + " but " + member.listName + " holds " + std::to_string(length));
    } else {
      // The member's type picks the Read overload, so a field of a new type needs an overload to
      // compile.
      Read(value, at, member);
    }
  }

 private:
  // Both are references, so a reader is good for just the one VisitFields call it is made for.
  const Json& mObj;
  const Place& mPlace;
};

template <MapRecord T>
void Read(const Json& value, const Place& at, T& record) {
  // For the root the place is spelled out: a file holding just [] reports "top level: must be an
  // object".
  if (!value.is_object()) Fail(Where(at.Text()), "must be an object");
  VisitFields(record, FieldReader(value, at));
}

// Walks every field of a map in memory and checks what holds for all of them
// alike: every number is finite, every point and size lies within the world
// (MapLimits::kMaxExtent), and no list is longer than its limit.
class LimitChecker {
 public:
  explicit LimitChecker(const Place& place) : mPlace(place) {}

  template <class T>
  void operator()(const char* key, T&& member) {
    Check(mPlace.Field(key), member);
  }

  // The type picks the branch at compile time, and the order matters: a std::string also has
  // size(), operator[] and capacity(), so below the list branch it would ask MaxItems for a limit
  // on char, which does not compile. Plain floats are tested just for being finite, as a yaw has
  // no world limit; widths, dashes and ramp sizes get theirs from CheckSize.
  template <class T>
  static void Check(const Place& at, const T& value) {
    if constexpr (std::is_same_v<T, float>) {
      if (!std::isfinite(value)) Fail(at, "is not a finite number");
    } else if constexpr (std::is_same_v<T, Vector3>) {
      // Each axis is tested on its own, so the error names the one at fault, as in
      // "playerStart.position[1]".
      CheckCoordinate(at.Entry(0), value.x);
      CheckCoordinate(at.Entry(1), value.y);
      CheckCoordinate(at.Entry(2), value.z);
    } else if constexpr (std::is_same_v<T, Quaternion>) {
      if (!value.IsFinite()) Fail(at, "is not a finite rotation");
    } else if constexpr (MapRecord<T>) {
      VisitFields(value, LimitChecker(at));
    } else if constexpr (std::is_same_v<T, std::string>) {
      // Names, kinds and layers are checked by what they name.
    } else if constexpr (requires {
                           value.size();
                           value[0];
                         }) {
      using Item = std::remove_cvref_t<decltype(value[0])>;
      if constexpr (requires { value.capacity(); }) {  // a list, not a fixed array
        constexpr size_t kMax = MapLimits::MaxItems<Item>();
        if (value.size() > kMax)
          Fail(at, "holds " + std::to_string(value.size()) + " entries, more than the " +
                       std::to_string(kMax) + " a map may hold there");
      }
      for (size_t i = 0; i < value.size(); ++i) Check(at.Entry(i), value[i]);
    }
    // Texts, whole numbers, flags and the markers carry no magnitude; their own checks follow.
  }

 private:
  static void CheckCoordinate(const Place& at, float v) {
    // Must come before the limit test: a NaN compares false with everything and would pass it. A
    // coordinate of exactly kMaxExtent is accepted.
    if (!std::isfinite(v)) Fail(at, "is not a finite number");
    if (std::fabs(v) > MapLimits::kMaxExtent)
      Fail(at, "is " + Number(v) + ", beyond the world limit of " + kWorldLimit);
  }

  const Place& mPlace;
};

// Checks of a map in memory; the first fault throws a MapFault.
bool Finite(const Vector3& v) {
  return v.IsFinite();
}

void CheckLayer(const std::string& layer, const std::string& place) {
  if (Layers::NameToLayer(layer) < 0) Fail(place, "names no layer (\"" + layer + "\")");
}

// A size (a width, a ramp's length) no larger than the world.
void CheckSize(float size, const std::string& place) {
  // A NaN passes this comparison, so callers test for finite values first.
  if (std::fabs(size) > MapLimits::kMaxExtent)
    Fail(place, "is " + Number(size) + ", beyond the world limit of " + kWorldLimit);
}

// Dashes and gaps are 0 (a solid line) or long enough to place, and a line
// holds no more dashes than the mesh builder paints.
void CheckDashes(const MarkingLine& line, const std::string& place) {
  for (auto [value, key] : {std::pair{line.dash, "dash"}, std::pair{line.gap, "gap"}}) {
    // Zero is let through as the mark of a solid line; 0.03 is refused. A negative value would
    // slip past, which is why CheckSurfaces tests the sign before calling.
    if (value > 0 && value < MapLimits::kMinDash)
      Fail(Member(place, key), "is " + Number(value) + "; dash and gap must each be 0 or at least " +
                                   Number(MapLimits::kMinDash) + " m");
    CheckSize(value, Member(place, key));
  }
  // A solid line has no dashes to count. This stands after the loop, so a too short dash is
  // refused even when the gap is 0.
  if (line.dash <= 0 || line.gap <= 0) return;
  // Summed as a double, so that many short segments do not lose length to rounding.
  double length = 0;
  for (size_t i = 0; i + 1 < line.points.size(); ++i)
    length += Vector3::Distance(line.points[i], line.points[i + 1]);
  // One dash per started dash-plus-gap: 900 m at 3 m / 6 m gives 900 / 9 = 100. At 0.05 m / 0.05 m
  // a 20 km line would give about 200000 and is refused. Both values are at least kMinDash here,
  // so the divisor is not zero.
  const double dashes = std::ceil(length / (static_cast<double>(line.dash) + line.gap));
  if (dashes > static_cast<double>(MapLimits::kMaxDashesPerLine))
    Fail(place, "would paint " + WholeNumber(dashes) + " dashes, more than the " +
                    std::to_string(MapLimits::kMaxDashesPerLine) + " of a line");
}

void CheckPoints(const std::vector<Vector3>& points, const std::string& place) {
  for (size_t i = 0; i < points.size(); ++i)
    if (!Finite(points[i])) Fail(place + "[" + std::to_string(i) + "]", "is not a finite point");
}

void CheckBox(const CityBox& box, const std::string& place) {
  CheckLayer(box.layer, Member(place, "layer"));
  if (!Finite(box.centre)) Fail(Member(place, "centre"), "is not a finite point");
  // The finite test leads because a NaN size would pass all three comparisons.
  if (!Finite(box.size) || box.size.x <= 0 || box.size.y <= 0 || box.size.z <= 0)
    Fail(Member(place, "size"), "must be finite and above 0 on every axis");
  if (!std::isfinite(box.yaw)) Fail(Member(place, "yaw"), "is not a finite number");
}

// Checks the links that are stored as indexes. A joint's RoadID and LaneID count within its own
// traffic map, while a road's surface counts within the city's one list of surfaces. Adding,
// removing or moving a road therefore means renumbering the RoadID of its lanes and of the joints
// that point at it.
void CheckTraffic(const CityMap& map) {
  for (size_t m = 0; m < map.TrafficData.size(); ++m) {
    const auto& roads = map.TrafficData[m].RoadData;
    std::string mapPlace = Index("", "TrafficData", m);
    for (size_t r = 0; r < roads.size(); ++r) {
      const BakedRoad& road = roads[r];
      std::string roadPlace = Index(mapPlace, "RoadData", r);
      if (road.IntersectionID < -1)
        Fail(Member(roadPlace, "IntersectionID"), "must be -1 or an intersection id");
      // With 235 surfaces, -1 to 234 pass. The cast cannot overflow, because LimitChecker has
      // already held the list to kMaxSurfaces.
      if (road.surface < -1 || road.surface >= static_cast<int32_t>(map.surfaces.size()))
        Fail(Member(roadPlace, "surface"),
             "names surface " + std::to_string(road.surface) + ", which does not exist");
      for (size_t l = 0; l < road.Lanes.size(); ++l) {
        const BakedLane& lane = road.Lanes[l];
        std::string place = Index(roadPlace, "Lanes", l);
        // A lane repeats the index of the road that holds it: lanes under RoadData[7] must say 7.
        if (lane.RoadID != static_cast<int32_t>(r))
          Fail(Member(place, "RoadID"),
               "is " + std::to_string(lane.RoadID) + " but the lane belongs to road " + std::to_string(r));
        if (lane.ControlPointCount < 0 || lane.ControlPointCount > 2)
          Fail(Member(place, "ControlPointCount"), "must be 0, 1 or 2");
        // All four points are tested, whatever ControlPointCount says, so entries a lane does not
        // use must be finite as well.
        for (size_t i = 0; i < 4; ++i)
          if (!Finite(lane.CachedPoints[i])) Fail(Index(place, "CachedPoints", i), "is not a finite point");
        if (!std::isfinite(lane.CachedLength) || lane.CachedLength < 0)
          Fail(Member(place, "CachedLength"), "must be a finite length of at least 0");
        for (size_t i = 0; i < 6; ++i) {
          const Quaternion& q = lane.CachedDir[i];
          // This is the squared length, so the tolerance of 0.001 allows the length itself to be
          // off by about 0.0005. An all-zero rotation gives 0 and is refused.
          float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
          if (!q.IsFinite() || std::fabs(norm - 1.0f) > 1e-3f)
            Fail(Index(place, "CachedDir", i), "is not a unit rotation");
        }
        for (size_t i = 0; i < lane.JointLanes.size(); ++i) {
          const JointLaneData& joint = lane.JointLanes[i];
          std::string at = Index(place, "JointLanes", i);
          if (joint.RoadID < 0 || joint.RoadID >= static_cast<int32_t>(roads.size()))
            Fail(at, "names road " + std::to_string(joint.RoadID) + ", which does not exist (the map has " +
                         std::to_string(roads.size()) + " roads)");
          // Valid because the test above has ruled out a bad RoadID; the lane's range depends on
          // this road, so the two tests cannot be swapped.
          const BakedRoad& target = roads[static_cast<size_t>(joint.RoadID)];
          if (joint.LaneID < 0 || joint.LaneID >= static_cast<int32_t>(target.Lanes.size()))
            Fail(at, "names lane " + std::to_string(joint.LaneID) + " of road " +
                         std::to_string(joint.RoadID) + ", which does not exist (that road has " +
                         std::to_string(target.Lanes.size()) + " lanes)");
        }
      }
    }
  }
}

void CheckSurfaces(const CityMap& map) {
  for (size_t s = 0; s < map.surfaces.size(); ++s) {
    const CitySurface& surface = map.surfaces[s];
    std::string place = Index("", "surfaces", s);
    CheckLayer(surface.layer, Member(place, "layer"));
    for (size_t i = 0; i < surface.strips.size(); ++i) {
      const SurfaceStrip& strip = surface.strips[i];
      std::string at = Index(place, "strips", i);
      // A row is one left point and the right point of the same index. With the lengths equal,
      // testing left alone below covers both sides.
      if (strip.left.size() != strip.right.size())
        Fail(at, "left holds " + std::to_string(strip.left.size()) + " points but right holds " +
                     std::to_string(strip.right.size()));
      if (strip.left.size() < 2) Fail(at, "needs at least 2 rows");
      CheckPoints(strip.left, Member(at, "left"));
      CheckPoints(strip.right, Member(at, "right"));
    }
    for (size_t i = 0; i < surface.polygons.size(); ++i) {
      const SurfacePolygon& polygon = surface.polygons[i];
      std::string at = Index(place, "polygons", i);
      if (polygon.outline.size() < 3) Fail(Member(at, "outline"), "needs at least 3 points");
      if (!Finite(polygon.centre)) Fail(Member(at, "centre"), "is not a finite point");
      CheckPoints(polygon.outline, Member(at, "outline"));
    }
    for (size_t i = 0; i < surface.markings.size(); ++i) {
      const MarkingLine& line = surface.markings[i];
      std::string at = Index(place, "markings", i);
      if (line.points.size() < 2) Fail(Member(at, "points"), "needs at least 2 points");
      CheckPoints(line.points, Member(at, "points"));
      // Written as !(width > 0) rather than width <= 0 so that a NaN is refused too.
      if (!(line.width > 0) || !std::isfinite(line.width)) Fail(Member(at, "width"), "must be above 0");
      CheckSize(line.width, Member(at, "width"));
      if (!(line.dash >= 0) || !(line.gap >= 0) || !std::isfinite(line.dash) || !std::isfinite(line.gap))
        Fail(at, "dash and gap must be 0 or more");
      // Relies on the test above: dash and gap must be finite and not negative by now.
      CheckDashes(line, at);
    }
  }
}

void CheckPlacements(const CityMap& map) {
  for (size_t i = 0; i < map.buildings.size(); ++i) CheckBox(map.buildings[i], Index("", "buildings", i));
  for (size_t i = 0; i < map.gravityZones.size(); ++i)
    CheckBox(map.gravityZones[i], Index("", "gravityZones", i));
  for (size_t i = 0; i < map.water.size(); ++i) CheckBox(map.water[i], Index("", "water", i));
  for (size_t i = 0; i < map.ramps.size(); ++i) {
    const CityRamp& ramp = map.ramps[i];
    std::string at = Index("", "ramps", i);
    if (!Finite(ramp.position) || !std::isfinite(ramp.yaw)) Fail(at, "is not at a finite place");
    // The negated comparisons catch NaN as well as 0 and below; infinity is above 0 and needs the
    // isfinite tests.
    if (!(ramp.length > 0) || !(ramp.width > 0) || !(ramp.height > 0) || !std::isfinite(ramp.length) ||
        !std::isfinite(ramp.width) || !std::isfinite(ramp.height))
      Fail(at, "length, width and height must be above 0");
    CheckSize(ramp.length, Member(at, "length"));
    CheckSize(ramp.width, Member(at, "width"));
    CheckSize(ramp.height, Member(at, "height"));
  }
  // Tests for finite values alone; the distance from the origin was covered by LimitChecker.
  auto checkPoint = [](const CityPoint& p, const std::string& at) {
    if (!Finite(p.position) || !std::isfinite(p.yaw)) Fail(at, "is not at a finite place");
  };
  checkPoint(map.playerStart, "playerStart");
  for (size_t i = 0; i < map.respawnPoints.size(); ++i)
    checkPoint(map.respawnPoints[i], Index("", "respawnPoints", i));
  for (size_t i = 0; i < map.pickups.size(); ++i) checkPoint(map.pickups[i], Index("", "pickups", i));
  for (size_t i = 0; i < map.props.size(); ++i) {
    const CityProp& prop = map.props[i];
    std::string at = Index("", "props", i);
    if (!Finite(prop.position) || !std::isfinite(prop.yaw)) Fail(at, "is not at a finite place");
    // The match is exact, including case. A new kind of prop has to be added here, or maps that
    // use it are refused.
    if (prop.kind != "cone" && prop.kind != "barrel" && prop.kind != "crate")
      Fail(Member(at, "kind"), "is \"" + prop.kind + "\", not cone, barrel or crate");
  }
  // Far tighter than the kMaxPlacements limit that LimitChecker applies to this list. Other
  // placement lists may be empty; this one may not.
  if (map.respawnPoints.empty() || map.respawnPoints.size() > 6)
    Fail("respawnPoints",
         "holds " + std::to_string(map.respawnPoints.size()) + " points; the scene needs 1 to 6");
}

// A number the JSON reader cannot hold (1e999) stops the parse; find the
// number in the text to say on which line it stands.
std::string OverflowProblem(std::string_view text, const std::string& what) {
  auto open = what.find('\'');
  auto close = what.rfind('\'');
  // The parser's message quotes the number, as in '1e999'. With no quote, or just one (both
  // searches then find the same spot), the error goes without number and line.
  if (open == std::string::npos || close <= open) return "holds a number that is not finite";
  std::string number = what.substr(open + 1, close - open - 1);
  auto at = text.find(number);
  if (at == std::string_view::npos) return number + " is not a finite number";
  size_t line =
      1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  return "line " + std::to_string(line) + ": " + number + " is not a finite number";
}

std::string ParseProblem(const std::string& what) {
  // "[json.exception.parse_error.101] parse error at line 1, column 5: ..." -> from "parse error" on.
  auto at = what.find("parse error");
  return at == std::string::npos ? what : what.substr(at);
}

}  // namespace

// Returns an empty text for a good map, otherwise the first fault. Format, version and stored
// counts are not looked at here; they are tested while the file is read.
std::string MapLoader::Validate(const CityMap& map) {
  try {
    // Has to run first: the later checks cast list sizes to int32_t and add up distances, which
    // relies on bounded lists and finite points.
    LimitChecker::Check(Place{}, map);
    CheckTraffic(map);
    CheckSurfaces(map);
    CheckPlacements(map);
  } catch (const MapFault& fault) {
    return fault.text;
  }
  return {};
}

MapLoadResult MapLoader::LoadText(std::string_view text, std::string_view sourceName) {
  MapLoadResult result;
  std::string source(sourceName);
  Json root;
  try {
    root = Json::parse(text.begin(), text.end());
  } catch (const Json::out_of_range& e) {
    result.error = source + ": " + OverflowProblem(text, e.what());
    return result;
  } catch (const Json::exception& e) {
    result.error = source + ": not a complete JSON document (" + ParseProblem(e.what()) + ")";
    return result;
  }
  try {
    // Filled as a local, so a map that fails halfway never reaches the result, whose map stays as
    // it was constructed.
    CityMap map;
    Read(root, Place{}, map);
    std::string fault = Validate(map);
    if (!fault.empty()) {
      result.error = source + ": " + fault;
      return result;
    }
    result.map = std::move(map);
    result.ok = true;
  } catch (const MapFault& fault) {
    // MapFault does not derive from std::exception, so the handler below would not catch it.
    result.error = source + ": " + fault.text;
  } catch (const std::exception& e) {
    result.error = source + ": unreadable map (" + e.what() + ")";
  }
  return result;
}

MapLoadResult MapLoader::LoadFile(const std::filesystem::path& path) {
  const std::string name = path.string();
  // What the path names, following links: only a regular file of a sane size is
  // read, so a folder, a device (/dev/zero) or a pipe is refused by what it is.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // Tested before `ec`, which can be set for a missing path too; what is left for the next test is
  // another failure, such as a folder that may not be searched.
  if (status.type() == std::filesystem::file_type::not_found)
    return {false, {}, name + ": cannot open the map file"};
  if (ec) return {false, {}, name + ": cannot open the map file (" + ec.message() + ")"};
  if (status.type() == std::filesystem::file_type::directory)
    return {false, {}, name + ": is a folder, not a map file"};
  if (status.type() != std::filesystem::file_type::regular)
    return {false, {}, name + ": is not a regular file (a device, pipe or socket), not a map file"};
  // Shifting right by 20 turns bytes into MB, here 64. The same text serves both size tests.
  const std::string tooLarge = name + ": is larger than " + std::to_string(MapLimits::kMaxFileBytes >> 20) +
                               " MB, too large for a map file";
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return {false, {}, name + ": cannot read the map file (" + ec.message() + ")"};
  if (size > MapLimits::kMaxFileBytes) return {false, {}, tooLarge};

  std::ifstream in(path, std::ios::binary);
  if (!in) return {false, {}, name + ": cannot open the map file"};
  // Read on past the measured size only up to the limit, in case the file grew.
  std::string text;
  // Bounded by the size test above, so at most 64 MB is set aside.
  text.reserve(static_cast<size_t>(size));
  char chunk[1 << 16];
  // The last read usually comes up short and sets the fail state although it delivered bytes;
  // gcount() keeps that tail. A file of 100000 bytes gives 65536, then 34464, then 0, which ends
  // the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
    // Tested after each chunk, so the text exceeds the limit by one chunk at most before it is
    // refused.
    if (text.size() > MapLimits::kMaxFileBytes) return {false, {}, tooLarge};
  }
  // Reaching the end sets eof and fail but not bad, so this singles out a real read error, which
  // would otherwise look like a file cut short.
  if (in.bad()) return {false, {}, name + ": cannot read the map file"};
  return LoadText(text, name);
}

}  // namespace pc
