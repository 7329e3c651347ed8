#pragma once

#include <cstdint>
#include <type_traits>

#include "city/CityMap.h"

namespace pc {

// The map file's fields, each record's once, in file order. The reader
// (MapLoader), the writer (MapWriter) and the map checks all walk these lists,
// so they can never disagree about a field's name, order or type.
//
// VisitFields(record, field) calls field(name, member) for every field of the
// record, with the record const or not. A member is a plain value (text, whole
// number, float, bool, point, rotation), a fixed array, a list, another record,
// or one of the markers below.

// The format name that opens a file: written as CityMap::kFormat, and a file
// with any other name is not a city map.
struct MapFormatField {};

// The format version: written as the map's own; a file of any other version is
// refused before anything after it is read.
template <class Int>
struct MapVersionField {
  Int& version;
};
template <class Int>
MapVersionField(Int&) -> MapVersionField<Int>;

// A stored count of the list named `listName` (a sibling field): written as the
// list's length, and on reading it must equal the length of that list.
template <class List>
struct MapCountField {
  List& list;
  const char* listName;
};
template <class List>
MapCountField(List&, const char*) -> MapCountField<List>;

template <class T>
struct IsMapVersionField : std::false_type {};
template <class Int>
struct IsMapVersionField<MapVersionField<Int>> : std::true_type {};
template <class T>
struct IsMapCountField : std::false_type {};
template <class List>
struct IsMapCountField<MapCountField<List>> : std::true_type {};

// R is T or const T.
template <class R, class T>
concept MapRecordOf = std::is_same_v<std::remove_const_t<R>, T>;

template <class R, class F>
requires MapRecordOf<R, JointLaneData>
void VisitFields(R& joint, F&& field) {
  field("RoadID", joint.RoadID);
  field("LaneID", joint.LaneID);
}

template <class R, class F>
requires MapRecordOf<R, BakedLane>
void VisitFields(R& lane, F&& field) {
  field("name", lane.name);
  field("RoadID", lane.RoadID);
  field("CachedPoints", lane.CachedPoints);
  field("ControlPointCount", lane.ControlPointCount);
  field("CachedLength", lane.CachedLength);
  field("CachedDir", lane.CachedDir);
  field("IsIntersection", lane.IsIntersection);
  field("WaitForClearIntersection", lane.WaitForClearIntersection);
  field("DontWaitForThisLane", lane.DontWaitForThisLane);
  field("JointLaneCount", MapCountField{lane.JointLanes, "JointLanes"});
  field("JointLanes", lane.JointLanes);
}

template <class R, class F>
requires MapRecordOf<R, BakedRoad>
void VisitFields(R& road, F&& field) {
  field("name", road.name);
  field("IntersectionID", road.IntersectionID);
  field("surface", road.surface);
  field("LaneCount", MapCountField{road.Lanes, "Lanes"});
  field("Lanes", road.Lanes);
}

template <class R, class F>
requires MapRecordOf<R, BakedTrafficMap>
void VisitFields(R& traffic, F&& field) {
  field("RoadCount", MapCountField{traffic.RoadData, "RoadData"});
  field("RoadData", traffic.RoadData);
}

template <class R, class F>
requires MapRecordOf<R, SurfaceStrip>
void VisitFields(R& strip, F&& field) {
  field("left", strip.left);
  field("right", strip.right);
}

template <class R, class F>
requires MapRecordOf<R, SurfacePolygon>
void VisitFields(R& polygon, F&& field) {
  field("centre", polygon.centre);
  field("outline", polygon.outline);
}

template <class R, class F>
requires MapRecordOf<R, MarkingLine>
void VisitFields(R& line, F&& field) {
  field("points", line.points);
  field("width", line.width);
  field("dash", line.dash);
  field("gap", line.gap);
}

template <class R, class F>
requires MapRecordOf<R, CitySurface>
void VisitFields(R& surface, F&& field) {
  field("name", surface.name);
  field("kind", surface.kind);
  field("layer", surface.layer);
  field("drivable", surface.drivable);
  field("strips", surface.strips);
  field("polygons", surface.polygons);
  field("markings", surface.markings);
}

template <class R, class F>
requires MapRecordOf<R, CityBox>
void VisitFields(R& box, F&& field) {
  field("name", box.name);
  field("layer", box.layer);
  field("tag", box.tag);
  field("centre", box.centre);
  field("size", box.size);
  field("yaw", box.yaw);
}

template <class R, class F>
requires MapRecordOf<R, CityRamp>
void VisitFields(R& ramp, F&& field) {
  field("name", ramp.name);
  field("position", ramp.position);
  field("yaw", ramp.yaw);
  field("length", ramp.length);
  field("width", ramp.width);
  field("height", ramp.height);
}

template <class R, class F>
requires MapRecordOf<R, CityPoint>
void VisitFields(R& point, F&& field) {
  field("name", point.name);
  field("position", point.position);
  field("yaw", point.yaw);
}

template <class R, class F>
requires MapRecordOf<R, CityProp>
void VisitFields(R& prop, F&& field) {
  field("name", prop.name);
  field("kind", prop.kind);
  field("position", prop.position);
  field("yaw", prop.yaw);
}

template <class R, class F>
requires MapRecordOf<R, CityMap>
void VisitFields(R& map, F&& field) {
  field("format", MapFormatField{});
  field("version", MapVersionField{map.version});
  field("seed", map.seed);
  field("name", map.name);
  field("playerStart", map.playerStart);
  field("MapCount", MapCountField{map.TrafficData, "TrafficData"});
  field("TrafficData", map.TrafficData);
  field("surfaces", map.surfaces);
  field("buildings", map.buildings);
  field("ramps", map.ramps);
  field("gravityZones", map.gravityZones);
  field("water", map.water);
  field("respawnPoints", map.respawnPoints);
  field("pickups", map.pickups);
  field("props", map.props);
}

// True for the records above.
struct MapAnyField {
  template <class T>
  void operator()(const char*, T&&) const {}
};
template <class T>
concept MapRecord = requires(T& record) {
  VisitFields(record, MapAnyField{});
};

}  // namespace pc
