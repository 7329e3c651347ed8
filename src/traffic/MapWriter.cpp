/*
 * Turns a CityMap into JSON text and stores that text on disk. ToText first builds a JSON tree
 * from the map, with one small converter per kind of map item and every float passing through Num.
 * Emit then walks the finished tree and decides the line breaks, so layout and content stay
 * separate. WriteFile puts the text into a temporary file beside the target and renames it into
 * place, so a failed write does not damage an existing map.
 */
#include "traffic/MapWriter.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace pc {

namespace {

using Json = nlohmann::ordered_json;

// The shortest decimal that reads back to the same float, as a double. Going
// through the float's own shortest form keeps the file short (0.1f is written
// 0.1, not 0.10000000149011612); the check guards the rare decimal whose double
// would round to a different float.
double Num(float f) {
  char buffer[32];
  // to_chars adds no terminating zero, so the parse below is bounded by end.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), f);
  if (ec != std::errc()) return static_cast<double>(f);
  double d = 0.0;
  auto parsed = std::from_chars(buffer, end, d);
  // A NaN is unequal even to itself, so it takes this way out too; the JSON library writes NaN and
  // infinities as null.
  if (parsed.ec != std::errc() || static_cast<float>(d) != f) return static_cast<double>(f);
  return d;
}

Json Vec(const Vector3& v) { return Json::array({Num(v.x), Num(v.y), Num(v.z)}); }
Json Quat(const Quaternion& q) { return Json::array({Num(q.x), Num(q.y), Num(q.z), Num(q.w)}); }

Json VecList(const std::vector<Vector3>& points) {
  Json out = Json::array();
  for (const auto& p : points) out.push_back(Vec(p));
  return out;
}

Json LaneJson(const BakedLane& lane) {
  Json j;
  j["name"] = lane.name;
  j["RoadID"] = lane.RoadID;
  Json points = Json::array();
  for (const auto& p : lane.CachedPoints) points.push_back(Vec(p));
  j["CachedPoints"] = std::move(points);
  j["ControlPointCount"] = lane.ControlPointCount;
  j["CachedLength"] = Num(lane.CachedLength);
  Json dirs = Json::array();
  for (const auto& q : lane.CachedDir) dirs.push_back(Quat(q));
  j["CachedDir"] = std::move(dirs);
  j["IsIntersection"] = lane.IsIntersection;
  j["WaitForClearIntersection"] = lane.WaitForClearIntersection;
  j["DontWaitForThisLane"] = lane.DontWaitForThisLane;
  // The count is taken from the list written just below, so the two agree in the file whatever the
  // baked data was built from.
  j["JointLaneCount"] = static_cast<int32_t>(lane.JointLanes.size());
  Json joints = Json::array();
  // Each inner pair starts with a string, which makes the library build an object and not a nested
  // array. With two plain members, Emit keeps a joint on one line, such as
  // {"RoadID":3,"LaneID":1}.
  for (const auto& joint : lane.JointLanes) joints.push_back(Json{{"RoadID", joint.RoadID}, {"LaneID", joint.LaneID}});
  j["JointLanes"] = std::move(joints);
  return j;
}

Json RoadJson(const BakedRoad& road) {
  Json j;
  j["name"] = road.name;
  j["IntersectionID"] = road.IntersectionID;
  j["surface"] = road.surface;
  j["LaneCount"] = static_cast<int32_t>(road.Lanes.size());
  Json lanes = Json::array();
  for (const auto& lane : road.Lanes) lanes.push_back(LaneJson(lane));
  j["Lanes"] = std::move(lanes);
  return j;
}

Json SurfaceJson(const CitySurface& surface) {
  Json j;
  j["name"] = surface.name;
  j["kind"] = surface.kind;
  j["layer"] = surface.layer;
  j["drivable"] = surface.drivable;
  Json strips = Json::array();
  for (const auto& strip : surface.strips) strips.push_back(Json{{"left", VecList(strip.left)}, {"right", VecList(strip.right)}});
  j["strips"] = std::move(strips);
  Json polygons = Json::array();
  for (const auto& polygon : surface.polygons)
    polygons.push_back(Json{{"centre", Vec(polygon.centre)}, {"outline", VecList(polygon.outline)}});
  j["polygons"] = std::move(polygons);
  Json markings = Json::array();
  for (const auto& line : surface.markings)
    markings.push_back(Json{{"points", VecList(line.points)},
                            {"width", Num(line.width)},
                            {"dash", Num(line.dash)},
                            {"gap", Num(line.gap)}});
  j["markings"] = std::move(markings);
  return j;
}

Json BoxJson(const CityBox& box) {
  return Json{{"name", box.name},     {"layer", box.layer},         {"tag", box.tag},
              {"centre", Vec(box.centre)}, {"size", Vec(box.size)}, {"yaw", Num(box.yaw)}};
}

Json RampJson(const CityRamp& ramp) {
  return Json{{"name", ramp.name},           {"position", Vec(ramp.position)}, {"yaw", Num(ramp.yaw)},
              {"length", Num(ramp.length)}, {"width", Num(ramp.width)},       {"height", Num(ramp.height)}};
}

Json PointJson(const CityPoint& point) {
  return Json{{"name", point.name}, {"position", Vec(point.position)}, {"yaw", Num(point.yaw)}};
}

Json PropJson(const CityProp& prop) {
  return Json{{"name", prop.name}, {"kind", prop.kind}, {"position", Vec(prop.position)}, {"yaw", Num(prop.yaw)}};
}

// Objects one member a line; a list of plain values (a point, a rotation) on
// one line; other lists one entry a line. Keeps the file short and its diffs
// readable. Plain values are written by the JSON library itself.
void Emit(const Json& j, int depth, std::string& out) {
  // The indent is one space per level, so a member at depth 2 starts after two spaces.
  auto newline = [&](int d) {
    out += '\n';
    out.append(static_cast<size_t>(d), ' ');
  };
  if (j.is_object()) {
    // Objects of at most two members, all plain, also stay on one line; one nested list or object
    // among them forces the long form.
    bool small = j.size() <= 2;
    for (const auto& e : j) small = small && e.is_primitive();
    if (small) {
      out += j.dump();
      return;
    }
    if (j.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      // Dumping the key as a JSON string adds the quotes and escapes any special characters.
      out += Json(it.key()).dump();
      out += ": ";
      Emit(it.value(), depth + 1, out);
    }
    newline(depth);
    out += '}';
  } else if (j.is_array()) {
    // An empty list has no entry to clear the flag, so it counts as plain and comes out as [].
    bool plain = true;
    for (const auto& e : j) plain = plain && e.is_primitive();
    if (plain) {
      // An indent of -1 keeps the whole list on one line. The strict handler makes the library
      // throw on text that is not valid UTF-8, as the plain dump() calls do by default.
      out += j.dump(-1, ' ', false, nlohmann::detail::error_handler_t::strict);
      return;
    }
    // Reached by lists holding lists or objects. An outline of three points becomes three lines,
    // each with one [x,y,z], because every point is itself a plain list.
    out += '[';
    bool first = true;
    for (const auto& e : j) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      Emit(e, depth + 1, out);
    }
    newline(depth);
    out += ']';
  } else {
    out += j.dump();
  }
}

template <class T, class Fn>
Json List(const std::vector<T>& items, Fn&& toJson) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(toJson(item));
  return out;
}

}  // namespace

// ordered_json keeps members in the order they are assigned, so the order of these statements is
// the order in the file. Moving a line changes the text of every map written.
std::string MapWriter::ToText(const CityMap& map) {
  Json j;
  j["format"] = CityMap::kFormat;
  j["version"] = map.version;
  j["seed"] = map.seed;
  j["name"] = map.name;
  j["playerStart"] = PointJson(map.playerStart);
  j["MapCount"] = static_cast<int32_t>(map.TrafficData.size());
  Json maps = Json::array();
  for (const auto& traffic : map.TrafficData) {
    Json m;
    m["RoadCount"] = static_cast<int32_t>(traffic.RoadData.size());
    m["RoadData"] = List(traffic.RoadData, RoadJson);
    maps.push_back(std::move(m));
  }
  j["TrafficData"] = std::move(maps);
  j["surfaces"] = List(map.surfaces, SurfaceJson);
  j["buildings"] = List(map.buildings, BoxJson);
  j["ramps"] = List(map.ramps, RampJson);
  j["gravityZones"] = List(map.gravityZones, BoxJson);
  j["water"] = List(map.water, BoxJson);
  j["respawnPoints"] = List(map.respawnPoints, PointJson);
  j["pickups"] = List(map.pickups, PointJson);
  j["props"] = List(map.props, PropJson);
  std::string out;
  Emit(j, 0, out);
  out += '\n';
  return out;
}

MapWriteResult MapWriter::WriteFile(const CityMap& map, const std::filesystem::path& path) {
  // The text is complete before a file is opened, so an exception while building it leaves the
  // disk untouched.
  std::string text = ToText(map);
  std::filesystem::path temp = path;
  // The suffix is added to the full name: city.json is written as city.json.tmp in the same
  // folder, which keeps the rename within one file system.
  temp += ".tmp";
  {
    // Binary mode stops Windows from turning each \n into \r\n. The enclosing block closes the
    // stream before the rename, which Windows may refuse while the file is open.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return {false, "cannot write " + temp.string()};
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Buffered data may fail to reach the file only now, on a full disk for example, so the flush
    // comes before the last check of the stream.
    out.flush();
    if (!out) return {false, "cannot write " + temp.string()};
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    // Reusing ec overwrites the rename's error, but the result below does not depend on it.
    std::filesystem::remove(temp, ec);
    return {false, "cannot replace " + path.string()};
  }
  return {true, {}};
}

}  // namespace pc
