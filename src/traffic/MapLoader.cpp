/*
 * Turns the JSON text of a city map into a CityMap, or into one error line saying where the text
 * is wrong. Work runs in two passes: the Read functions build the structures field by field, then
 * the Check functions test ranges and cross references once the whole map is in memory. Both
 * passes carry a place string such as "TrafficData[0].RoadData[3]" down through the nesting, and
 * the first fault throws a MapFault with that place in its text. LoadFile hands its text to
 * LoadText, which parses, reads and validates in that order and turns what is thrown into the
 * result's error; Validate runs the second pass alone.
 */
#include "traffic/MapLoader.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/Layers.h"

namespace pc {

namespace {

using Json = nlohmann::json;

// A fault found while reading; caught in LoadText and turned into the result's
// error. Never leaves this file.
struct MapFault {
  // Already holds the place and the problem; LoadText only puts the source name in front of it.
  std::string text;
};

// Because it never returns, callers go on after a failed test as if it had passed, with no else
// branch or error code to hand back.
[[noreturn]] void Fail(const std::string& place, const std::string& problem) { throw MapFault{place + ": " + problem}; }

// Extends a place by one list element: "TrafficData[0]", "RoadData" and 3 give
// "TrafficData[0].RoadData[3]". An empty place stands for the root object and adds no leading dot,
// so "ramps" and 2 give "ramps[2]".
std::string Index(const std::string& place, const char* key, size_t i) {
  return (place.empty() ? std::string() : place + ".") + key + "[" + std::to_string(i) + "]";
}
std::string Member(const std::string& place, const char* key) {
  return place.empty() ? std::string(key) : place + "." + key;
}
// Gives the root's empty place a readable name, so that a message doesn't start with a bare colon.
std::string Where(const std::string& place) { return place.empty() ? std::string("top level") : place; }

// Gateway for named fields: the typed getters below come through here, so a missing field or a
// non-object parent is reported the same way for all of them. The result is a reference into the
// parsed document, which must stay alive and unchanged while it is used. Fields that nobody asks
// for are ignored.
const Json& Get(const Json& obj, const std::string& place, const char* key) {
  if (!obj.is_object()) Fail(Where(place), "must be an object");
  auto it = obj.find(key);
  if (it == obj.end()) Fail(Where(place), std::string("missing field \"") + key + "\"");
  return *it;
}

const Json& Array(const Json& obj, const std::string& place, const char* key) {
  const Json& value = Get(obj, place, key);
  if (!value.is_array()) Fail(Member(place, key), "must be a list");
  return value;
}

// Whole numbers are accepted too. Finiteness is tested again after narrowing, because a double can
// hold what a float can't: 1e39 is finite as a double but above the float limit of about 3.4e38,
// so it is refused.
float FloatValue(const Json& value, const std::string& place) {
  if (!value.is_number()) Fail(place, "must be a number");
  double d = value.get<double>();
  if (!std::isfinite(d) || !std::isfinite(static_cast<float>(d))) Fail(place, "is not a finite number");
  return static_cast<float>(d);
}

float Float(const Json& obj, const std::string& place, const char* key) {
  return FloatValue(Get(obj, place, key), Member(place, key));
}

// Accepts only numbers written as integers, so 2.0 is refused although its value is whole.
int32_t Int(const Json& obj, const std::string& place, const char* key) {
  const Json& value = Get(obj, place, key);
  if (!value.is_number_integer()) Fail(Member(place, key), "must be a whole number");
  // The parser stores non-negative integers as unsigned and negative ones as signed, so each kind
  // is compared in its own type. Without this branch 18446744073709551615 would turn into -1 when
  // read as int64_t and pass the range test.
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      Fail(Member(place, key), "is out of range");
  } else {
    int64_t v = value.get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
      Fail(Member(place, key), "is out of range");
  }
  return static_cast<int32_t>(value.get<int64_t>());
}

// Keeps the full 64-bit range, which the map's seed uses. A negative number is stored as signed by
// the parser and fails here, as does 5.0.
uint64_t Unsigned(const Json& obj, const std::string& place, const char* key) {
  const Json& value = Get(obj, place, key);
  if (!value.is_number_unsigned()) Fail(Member(place, key), "must be a whole number of at least 0");
  return value.get<uint64_t>();
}

bool Bool(const Json& obj, const std::string& place, const char* key) {
  const Json& value = Get(obj, place, key);
  if (!value.is_boolean()) Fail(Member(place, key), "must be true or false");
  return value.get<bool>();
}

std::string String(const Json& obj, const std::string& place, const char* key) {
  const Json& value = Get(obj, place, key);
  if (!value.is_string()) Fail(Member(place, key), "must be a text");
  return value.get<std::string>();
}

// The length must be exactly 3, tested before the elements are indexed. Each element has its own
// place, so a text in the middle of a position is reported as, for example,
// "playerStart.position[1]".
Vector3 VecValue(const Json& value, const std::string& place) {
  if (!value.is_array() || value.size() != 3) Fail(place, "must be a list of 3 numbers");
  return {FloatValue(value[0], place + "[0]"), FloatValue(value[1], place + "[1]"), FloatValue(value[2], place + "[2]")};
}

Vector3 Vec(const Json& obj, const std::string& place, const char* key) {
  return VecValue(Get(obj, place, key), Member(place, key));
}

// Reads four finite numbers only; that they form a unit rotation is tested later in CheckTraffic.
Quaternion QuatValue(const Json& value, const std::string& place) {
  if (!value.is_array() || value.size() != 4) Fail(place, "must be a list of 4 numbers");
  return {FloatValue(value[0], place + "[0]"), FloatValue(value[1], place + "[1]"), FloatValue(value[2], place + "[2]"),
          FloatValue(value[3], place + "[3]")};
}

// An empty list is accepted here. How many points a strip, outline or marking needs is decided in
// CheckSurfaces.
std::vector<Vector3> VecList(const Json& obj, const std::string& place, const char* key) {
  const Json& list = Array(obj, place, key);
  std::vector<Vector3> out;
  out.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) out.push_back(VecValue(list[i], Index(place, key, i)));
  return out;
}

// A stored count must equal the length of the list it counts.
void CheckCount(const Json& obj, const std::string& place, const char* countKey, const char* listKey) {
  // The sign is tested before the cast, since a negative count would become a huge size_t. A
  // LaneCount of 3 beside two lanes gives "LaneCount: is 3 but Lanes holds 2", with the road's
  // place in front.
  int32_t count = Int(obj, place, countKey);
  size_t length = Array(obj, place, listKey).size();
  if (count < 0 || static_cast<size_t>(count) != length)
    Fail(Member(place, countKey), "is " + std::to_string(count) + " but " + listKey + " holds " + std::to_string(length));
}

BakedLane ReadLane(const Json& j, const std::string& place) {
  BakedLane lane;
  lane.name = String(j, place, "name");
  lane.RoadID = Int(j, place, "RoadID");
  const Json& points = Array(j, place, "CachedPoints");
  // The lane stores its points in a fixed set of 4 and its rotations in a fixed set of 6, so both
  // lengths must match exactly before the loops index the JSON lists.
  if (points.size() != 4) Fail(Member(place, "CachedPoints"), "must hold 4 points, holds " + std::to_string(points.size()));
  for (size_t i = 0; i < 4; ++i) lane.CachedPoints[i] = VecValue(points[i], Index(place, "CachedPoints", i));
  lane.ControlPointCount = Int(j, place, "ControlPointCount");
  lane.CachedLength = Float(j, place, "CachedLength");
  const Json& dirs = Array(j, place, "CachedDir");
  if (dirs.size() != 6) Fail(Member(place, "CachedDir"), "must hold 6 rotations, holds " + std::to_string(dirs.size()));
  for (size_t i = 0; i < 6; ++i) lane.CachedDir[i] = QuatValue(dirs[i], Index(place, "CachedDir", i));
  lane.IsIntersection = Bool(j, place, "IsIntersection");
  lane.WaitForClearIntersection = Bool(j, place, "WaitForClearIntersection");
  lane.DontWaitForThisLane = Bool(j, place, "DontWaitForThisLane");
  CheckCount(j, place, "JointLaneCount", "JointLanes");
  const Json& joints = Array(j, place, "JointLanes");
  // Joints are taken as plain index pairs. They can name a road further down the list that hasn't
  // been read yet, so whether the target exists is tested in CheckTraffic, when all roads are
  // present.
  for (size_t i = 0; i < joints.size(); ++i) {
    std::string at = Index(place, "JointLanes", i);
    lane.JointLanes.emplace_back(Int(joints[i], at, "RoadID"), Int(joints[i], at, "LaneID"));
  }
  return lane;
}

// Lanes keep the order of the list, because a joint names a lane by its position in the road. The
// surface number is an index into a list that ReadMap reads after the traffic, so its range can't
// be tested here.
BakedRoad ReadRoad(const Json& j, const std::string& place) {
  BakedRoad road;
  road.name = String(j, place, "name");
  road.IntersectionID = Int(j, place, "IntersectionID");
  road.surface = Int(j, place, "surface");
  CheckCount(j, place, "LaneCount", "Lanes");
  const Json& lanes = Array(j, place, "Lanes");
  road.Lanes.reserve(lanes.size());
  for (size_t i = 0; i < lanes.size(); ++i) road.Lanes.push_back(ReadLane(lanes[i], Index(place, "Lanes", i)));
  return road;
}

// Strips, polygons and markings must all be present as lists, but each may be empty. The layer
// stays a name here and is looked up in CheckSurfaces.
CitySurface ReadSurface(const Json& j, const std::string& place) {
  CitySurface surface;
  surface.name = String(j, place, "name");
  surface.kind = String(j, place, "kind");
  surface.layer = String(j, place, "layer");
  surface.drivable = Bool(j, place, "drivable");
  const Json& strips = Array(j, place, "strips");
  for (size_t i = 0; i < strips.size(); ++i) {
    std::string at = Index(place, "strips", i);
    surface.strips.push_back({VecList(strips[i], at, "left"), VecList(strips[i], at, "right")});
  }
  const Json& polygons = Array(j, place, "polygons");
  for (size_t i = 0; i < polygons.size(); ++i) {
    std::string at = Index(place, "polygons", i);
    surface.polygons.push_back({Vec(polygons[i], at, "centre"), VecList(polygons[i], at, "outline")});
  }
  const Json& markings = Array(j, place, "markings");
  for (size_t i = 0; i < markings.size(); ++i) {
    std::string at = Index(place, "markings", i);
    MarkingLine line;
    line.points = VecList(markings[i], at, "points");
    line.width = Float(markings[i], at, "width");
    line.dash = Float(markings[i], at, "dash");
    line.gap = Float(markings[i], at, "gap");
    surface.markings.push_back(std::move(line));
  }
  return surface;
}

// Serves buildings, gravity zones and water alike, so every entry of those three lists needs all
// six fields, the tag included.
CityBox ReadBox(const Json& j, const std::string& place) {
  CityBox box;
  box.name = String(j, place, "name");
  box.layer = String(j, place, "layer");
  box.tag = String(j, place, "tag");
  box.centre = Vec(j, place, "centre");
  box.size = Vec(j, place, "size");
  box.yaw = Float(j, place, "yaw");
  return box;
}

CityRamp ReadRamp(const Json& j, const std::string& place) {
  CityRamp ramp;
  ramp.name = String(j, place, "name");
  ramp.position = Vec(j, place, "position");
  ramp.yaw = Float(j, place, "yaw");
  ramp.length = Float(j, place, "length");
  ramp.width = Float(j, place, "width");
  ramp.height = Float(j, place, "height");
  return ramp;
}

// Values in a braced list are evaluated left to right, so when several fields are faulty the name
// is reported first, then the position, then the yaw.
CityPoint ReadPoint(const Json& j, const std::string& place) {
  return {String(j, place, "name"), Vec(j, place, "position"), Float(j, place, "yaw")};
}

CityProp ReadProp(const Json& j, const std::string& place) {
  return {String(j, place, "name"), String(j, place, "kind"), Vec(j, place, "position"), Float(j, place, "yaw")};
}

// Reads a list of the root object, which is why the place is empty. The reader gets each element
// with its place, such as "props[4]"; T must be given explicitly because it can't be deduced from
// the arguments.
template <class T, class Fn>
std::vector<T> ReadList(const Json& root, const char* key, Fn&& read) {
  const Json& list = Array(root, "", key);
  std::vector<T> out;
  out.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) out.push_back(read(list[i], Index("", key, i)));
  return out;
}

CityMap ReadMap(const Json& root) {
  if (!root.is_object()) Fail("top level", "must be an object");
  // Format and version are tested before any other field, so a different kind of document is
  // refused for what it is and not for some missing field. The version must match exactly: older
  // and newer maps are both refused.
  std::string format = String(root, "", "format");
  if (format != CityMap::kFormat) Fail("format", "is \"" + format + "\", not a city map (\"" + CityMap::kFormat + "\")");
  int32_t version = Int(root, "", "version");
  if (version != CityMap::kVersion)
    Fail("version", "is " + std::to_string(version) + " but this game reads version " + std::to_string(CityMap::kVersion));

  CityMap map;
  map.version = version;
  map.seed = Unsigned(root, "", "seed");
  map.name = String(root, "", "name");
  map.playerStart = ReadPoint(Get(root, "", "playerStart"), "playerStart");
  CheckCount(root, "", "MapCount", "TrafficData");
  const Json& maps = Array(root, "", "TrafficData");
  // Builds each traffic map completely before moving it into the result. The order of maps and
  // roads is kept, since roads are later named by their index within their own traffic map.
  for (size_t m = 0; m < maps.size(); ++m) {
    std::string place = Index("", "TrafficData", m);
    CheckCount(maps[m], place, "RoadCount", "RoadData");
    const Json& roads = Array(maps[m], place, "RoadData");
    BakedTrafficMap traffic;
    traffic.RoadData.reserve(roads.size());
    for (size_t r = 0; r < roads.size(); ++r) traffic.RoadData.push_back(ReadRoad(roads[r], Index(place, "RoadData", r)));
    map.TrafficData.push_back(std::move(traffic));
  }
  map.surfaces = ReadList<CitySurface>(root, "surfaces", ReadSurface);
  map.buildings = ReadList<CityBox>(root, "buildings", ReadBox);
  map.ramps = ReadList<CityRamp>(root, "ramps", ReadRamp);
  map.gravityZones = ReadList<CityBox>(root, "gravityZones", ReadBox);
  map.water = ReadList<CityBox>(root, "water", ReadBox);
  map.respawnPoints = ReadList<CityPoint>(root, "respawnPoints", ReadPoint);
  map.pickups = ReadList<CityPoint>(root, "pickups", ReadPoint);
  map.props = ReadList<CityProp>(root, "props", ReadProp);
  return map;
}

// Checks of a map in memory; the first fault throws a MapFault.
bool Finite(const Vector3& v) { return v.IsFinite(); }

// Depends on NameToLayer giving a negative number for a name it doesn't know.
void CheckLayer(const std::string& layer, const std::string& place) {
  if (Layers::NameToLayer(layer) < 0) Fail(place, "names no layer (\"" + layer + "\")");
}

// The readers already refuse non-finite numbers, but a map that didn't come from JSON can reach
// these checks through Validate, so they test finiteness themselves.
void CheckPoints(const std::vector<Vector3>& points, const std::string& place) {
  for (size_t i = 0; i < points.size(); ++i)
    if (!Finite(points[i])) Fail(place + "[" + std::to_string(i) + "]", "is not a finite point");
}

void CheckBox(const CityBox& box, const std::string& place) {
  CheckLayer(box.layer, Member(place, "layer"));
  if (!Finite(box.centre)) Fail(Member(place, "centre"), "is not a finite point");
  // The finite test is needed beside the comparisons: NaN <= 0 is false, so a NaN size would
  // otherwise pass. A size of exactly 0 on one axis is refused.
  if (!Finite(box.size) || box.size.x <= 0 || box.size.y <= 0 || box.size.z <= 0)
    Fail(Member(place, "size"), "must be finite and above 0 on every axis");
  if (!std::isfinite(box.yaw)) Fail(Member(place, "yaw"), "is not a finite number");
}

// Tests what the readers couldn't: indices that point to other parts of the map, and values that
// must agree with each other. Surface indices are held against the whole map, joints against the
// roads of the same traffic map only.
void CheckTraffic(const CityMap& map) {
  for (size_t m = 0; m < map.TrafficData.size(); ++m) {
    const auto& roads = map.TrafficData[m].RoadData;
    std::string mapPlace = Index("", "TrafficData", m);
    for (size_t r = 0; r < roads.size(); ++r) {
      const BakedRoad& road = roads[r];
      std::string roadPlace = Index(mapPlace, "RoadData", r);
      if (road.IntersectionID < -1) Fail(Member(roadPlace, "IntersectionID"), "must be -1 or an intersection id");
      // -1 is allowed and names no surface; anything else must be an index into the map's
      // surfaces. With 3 surfaces, -1 to 2 pass and 3 fails.
      if (road.surface < -1 || road.surface >= static_cast<int32_t>(map.surfaces.size()))
        Fail(Member(roadPlace, "surface"), "names surface " + std::to_string(road.surface) + ", which does not exist");
      for (size_t l = 0; l < road.Lanes.size(); ++l) {
        const BakedLane& lane = road.Lanes[l];
        std::string place = Index(roadPlace, "Lanes", l);
        // A lane repeats the index of its road, and the two must agree, because joints find roads
        // by that same index. Inserting or reordering roads therefore means renumbering the lanes
        // and the joints.
        if (lane.RoadID != static_cast<int32_t>(r))
          Fail(Member(place, "RoadID"), "is " + std::to_string(lane.RoadID) + " but the lane belongs to road " + std::to_string(r));
        if (lane.ControlPointCount < 0 || lane.ControlPointCount > 2)
          Fail(Member(place, "ControlPointCount"), "must be 0, 1 or 2");
        for (size_t i = 0; i < 4; ++i)
          if (!Finite(lane.CachedPoints[i])) Fail(Index(place, "CachedPoints", i), "is not a finite point");
        // A length of 0 passes, and the length is not compared with the lane's points.
        if (!std::isfinite(lane.CachedLength) || lane.CachedLength < 0)
          Fail(Member(place, "CachedLength"), "must be a finite length of at least 0");
        for (size_t i = 0; i < 6; ++i) {
          const Quaternion& q = lane.CachedDir[i];
          // This is the squared length, so the tolerance of 0.001 allows lengths from about 0.9995
          // to 1.0005. A rotation with only w = 0.999 gives 0.998 and fails. IsFinite has to be
          // asked as well, since a comparison with NaN is false and would let it through.
          float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
          if (!q.IsFinite() || std::fabs(norm - 1.0f) > 1e-3f) Fail(Index(place, "CachedDir", i), "is not a unit rotation");
        }
        for (size_t i = 0; i < lane.JointLanes.size(); ++i) {
          const JointLaneData& joint = lane.JointLanes[i];
          std::string at = Index(place, "JointLanes", i);
          // The road index must be proven before it is used to fetch the target road, whose lane
          // count then bounds the lane index. A lane without joints passes, as does one that names
          // the same joint twice.
          if (joint.RoadID < 0 || joint.RoadID >= static_cast<int32_t>(roads.size()))
            Fail(at, "names road " + std::to_string(joint.RoadID) + ", which does not exist (the map has " +
                         std::to_string(roads.size()) + " roads)");
          const BakedRoad& target = roads[static_cast<size_t>(joint.RoadID)];
          if (joint.LaneID < 0 || joint.LaneID >= static_cast<int32_t>(target.Lanes.size()))
            Fail(at, "names lane " + std::to_string(joint.LaneID) + " of road " + std::to_string(joint.RoadID) +
                         ", which does not exist (that road has " + std::to_string(target.Lanes.size()) + " lanes)");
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
      // Left and right points belong together in rows by index, so both sides must be equally
      // long. Once they are, testing the left side alone for the minimum of 2 rows covers both.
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
      // Three points are the fewest that enclose an area. Neither the winding of the outline nor
      // the position of the centre within it is tested.
      if (polygon.outline.size() < 3) Fail(Member(at, "outline"), "needs at least 3 points");
      if (!Finite(polygon.centre)) Fail(Member(at, "centre"), "is not a finite point");
      CheckPoints(polygon.outline, Member(at, "outline"));
    }
    for (size_t i = 0; i < surface.markings.size(); ++i) {
      const MarkingLine& line = surface.markings[i];
      std::string at = Index(place, "markings", i);
      if (line.points.size() < 2) Fail(Member(at, "points"), "needs at least 2 points");
      CheckPoints(line.points, Member(at, "points"));
      // Written as "not above 0" so that NaN is refused too, since every ordering comparison with
      // NaN is false. Infinity is above 0 and needs the separate finite test.
      if (!(line.width > 0) || !std::isfinite(line.width)) Fail(Member(at, "width"), "must be above 0");
      // Unlike the width, dash and gap may be 0, even both at once.
      if (!(line.dash >= 0) || !(line.gap >= 0) || !std::isfinite(line.dash) || !std::isfinite(line.gap))
        Fail(at, "dash and gap must be 0 or more");
    }
  }
}

// Covers everything placed on the map outside the traffic and the surfaces. Yaws need only be
// finite, with no limit on their range.
void CheckPlacements(const CityMap& map) {
  for (size_t i = 0; i < map.buildings.size(); ++i) CheckBox(map.buildings[i], Index("", "buildings", i));
  for (size_t i = 0; i < map.gravityZones.size(); ++i) CheckBox(map.gravityZones[i], Index("", "gravityZones", i));
  for (size_t i = 0; i < map.water.size(); ++i) CheckBox(map.water[i], Index("", "water", i));
  for (size_t i = 0; i < map.ramps.size(); ++i) {
    const CityRamp& ramp = map.ramps[i];
    std::string at = Index("", "ramps", i);
    if (!Finite(ramp.position) || !std::isfinite(ramp.yaw)) Fail(at, "is not at a finite place");
    if (!(ramp.length > 0) || !(ramp.width > 0) || !(ramp.height > 0) || !std::isfinite(ramp.length) ||
        !std::isfinite(ramp.width) || !std::isfinite(ramp.height))
      Fail(at, "length, width and height must be above 0");
  }
  // Shared by the player's start, the respawn points and the pickups, which are all CityPoints.
  auto checkPoint = [](const CityPoint& p, const std::string& at) {
    if (!Finite(p.position) || !std::isfinite(p.yaw)) Fail(at, "is not at a finite place");
  };
  checkPoint(map.playerStart, "playerStart");
  for (size_t i = 0; i < map.respawnPoints.size(); ++i) checkPoint(map.respawnPoints[i], Index("", "respawnPoints", i));
  for (size_t i = 0; i < map.pickups.size(); ++i) checkPoint(map.pickups[i], Index("", "pickups", i));
  for (size_t i = 0; i < map.props.size(); ++i) {
    const CityProp& prop = map.props[i];
    std::string at = Index("", "props", i);
    if (!Finite(prop.position) || !std::isfinite(prop.yaw)) Fail(at, "is not at a finite place");
    // The kinds are compared exactly, case included, so "Cone" is refused. A new kind of prop must
    // be added both to this test and to its message.
    if (prop.kind != "cone" && prop.kind != "barrel" && prop.kind != "crate")
      Fail(Member(at, "kind"), "is \"" + prop.kind + "\", not cone, barrel or crate");
  }
  // Respawn points are the one placement list whose length is limited: 0 and 7 are refused, while
  // pickups, props and the others may be empty.
  if (map.respawnPoints.empty() || map.respawnPoints.size() > 6)
    Fail("respawnPoints", "holds " + std::to_string(map.respawnPoints.size()) + " points; the scene needs 1 to 6");
}

// A number the JSON reader cannot hold (1e999) stops the parse; find the
// number in the text to say on which line it stands.
std::string OverflowProblem(std::string_view text, const std::string& what) {
  // The reader's message quotes the number in single quotes, so the text between the first and the
  // last quote is taken. A lone quote makes both searches return the same position, which the next
  // test catches along with no quotes at all.
  auto open = what.find('\'');
  auto close = what.rfind('\'');
  if (open == std::string::npos || close <= open) return "holds a number that is not finite";
  std::string number = what.substr(open + 1, close - open - 1);
  auto at = text.find(number);
  if (at == std::string_view::npos) return number + " is not a finite number";
  size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  return "line " + std::to_string(line) + ": " + number + " is not a finite number";
}

// Cuts the library's bracketed tag off the message. The tag spells "parse_error" with an
// underscore, so the search doesn't stop inside it; a message without the phrase is returned
// whole.
std::string ParseProblem(const std::string& what) {
  // "[json.exception.parse_error.101] parse error at line 1, column 5: ..." -> from "parse error" on.
  auto at = what.find("parse error");
  return at == std::string::npos ? what : what.substr(at);
}

}  // namespace

// Returns the first fault as text, or an empty string when every check passes. With faults in
// several parts, the traffic is reported before the surfaces and those before the placements. Only
// a MapFault is caught, so running out of memory, for instance, still reaches the caller as an
// exception.
std::string MapLoader::Validate(const CityMap& map) {
  try {
    CheckTraffic(map);
    CheckSurfaces(map);
    CheckPlacements(map);
  } catch (const MapFault& fault) {
    return fault.text;
  }
  return {};
}

// Parsing has its own try block, so broken JSON is worded differently from a readable document
// that isn't a proper map. Failures from either stage come back in the result's error, with the
// source name in front.
MapLoadResult MapLoader::LoadText(std::string_view text, std::string_view sourceName) {
  MapLoadResult result;
  std::string source(sourceName);
  // Declared outside the try block because ReadMap needs it after parsing, and the references the
  // getters return point into it.
  Json root;
  try {
    root = Json::parse(text.begin(), text.end());
  } catch (const Json::out_of_range& e) {
    // This handler must stay ahead of the one for Json::exception, which is the base class of
    // out_of_range and would otherwise take the overflow as well.
    result.error = source + ": " + OverflowProblem(text, e.what());
    return result;
  } catch (const Json::exception& e) {
    result.error = source + ": not a complete JSON document (" + ParseProblem(e.what()) + ")";
    return result;
  }
  try {
    CityMap map = ReadMap(root);
    // Validate hands its fault back as text and doesn't throw it, so the result has to be looked
    // at here; the MapFault handler below serves ReadMap.
    std::string fault = Validate(map);
    if (!fault.empty()) {
      result.error = source + ": " + fault;
      return result;
    }
    // The map is moved into the result and ok is set only after reading and validation have both
    // succeeded, so a refused map is never handed out half filled.
    result.map = std::move(map);
    result.ok = true;
  } catch (const MapFault& fault) {
    result.error = source + ": " + fault.text;
  } catch (const std::exception& e) {
    // Catches what is not a MapFault, such as an error from the JSON library or a failed
    // allocation while the map is built.
    result.error = source + ": unreadable map (" + e.what() + ")";
  }
  return result;
}

MapLoadResult MapLoader::LoadFile(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are in the file, without line-end translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) return {false, {}, path.string() + ": cannot open the map file"};
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return {false, {}, path.string() + ": cannot read the map file"};
  // LoadText only views its arguments; both temporary strings live until the call has returned,
  // which is long enough because the result holds its own copies. An empty file arrives as empty
  // text and is refused by the parser. The path serves as the source name in errors.
  return LoadText(buffer.str(), path.string());
}

}  // namespace pc
