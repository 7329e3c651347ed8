#pragma once

// The city builder the map-authoring tool runs. Its traffic network (streets,
// junctions and their lanes) is built in CityGenerator.cpp, the ground and what
// stands on it (blocks, harbour, tunnel, pier, ramps, pickups, props, respawn
// points) in CityGround.cpp. Internal to the tool.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "citygen/CityGenerator.h"
#include "citygen/CityLayout.h"
#include "citygen/CityRandom.h"
#include "citygen/LaneBaker.h"
#include "platform/math/Mathf.h"

namespace pc::citygen {

using Layout = CityLayout;

constexpr float kArcPieceDegrees = 25.0f;  // longest ring road piece; one cubic per lane
constexpr float kArcSampleMetres = 5.0f;   // surface rows along curved streets
constexpr float kJunctionMargin = 3.0f;    // room for the turning curves beyond the widest street
constexpr float kBendMargin = 2.0f;
constexpr float kDeadEndSetback = 1.0f;    // lanes stop this short of a dead end; the road runs on
constexpr float kStraightDegrees = 20.0f;  // a movement turning less than this goes straight
constexpr float kHandle = 0.5523f;         // cubic handle of a quarter circle, per unit radius
constexpr float kLotInset = 4.0f;          // pavement between the kerb and a block's lot
constexpr float kLawnLift = 0.01f;
constexpr float kMarkingWidth = 0.15f;
// [Units: m] Jumping ramps rise at least this high at their lip, over this many
// metres of slope per metre of height.
constexpr float kRampMinHeight = 3.5f;
constexpr float kRampLengthPerHeight = 3.5f;

enum class Turn { Straight, Right, Left, Back };

inline std::string Compass(const Vector3& d) {
  if (std::fabs(d.x) >= std::fabs(d.z)) return d.x >= 0 ? "east" : "west";
  return d.z >= 0 ? "north" : "south";
}

// 0 looking north, growing clockwise seen from above (90 east).
inline float YawOf(const Vector3& d) {
  return std::atan2(d.x, d.z) * Mathf::Rad2Deg;
}

inline Vector3 RightOf(const Vector3& d) {
  return Vector3::Cross(Vector3::up(), d).normalized();
}

inline Vector3 WithY(Vector3 v, float y) {
  v.y = y;
  return v;
}

// Offset of lane k (0 at the kerb) of n from the centreline, to the right of its travel. [Units: m]
inline float LaneOffset(int k, int n) {
  return (static_cast<float>(n - 1 - k) + 0.5f) * Layout::kLaneWidth;
}

// Where p + a t meets q + b u in the ground plane; false for (nearly) parallel lines.
inline bool Intersect(const Vector3& p, const Vector3& a, const Vector3& q, const Vector3& b, float& t,
                      float& u) {
  float det = b.x * a.z - a.x * b.z;
  if (std::fabs(det) < 1e-3f) return false;
  Vector3 d = q - p;
  t = (b.x * d.z - d.x * b.z) / det;
  u = (a.x * d.z - a.z * d.x) / det;
  return true;
}

inline Turn TurnOf(const Vector3& vin, const Vector3& vout) {
  float angle = Vector3::SignedAngle(vin, vout, Vector3::up());
  if (std::fabs(angle) < kStraightDegrees) return Turn::Straight;
  if (std::fabs(angle) > 150.0f) return Turn::Back;
  return angle > 0 ? Turn::Right : Turn::Left;
}

inline const char* TurnName(Turn turn) {
  switch (turn) {
    case Turn::Straight:
      return "straight";
    case Turn::Right:
      return "right";
    case Turn::Left:
      return "left";
    case Turn::Back:
      return "back";
  }
  return "";
}

// A lane from S (travelling vin) to E (travelling vout): straight, a quadratic
// through the corner where the two lane lines meet (right turns), or a cubic
// close to a circular arc (left turns and anything without a clean corner).
inline void ShapeTurn(BakedLane& lane, const Vector3& S, const Vector3& vin, const Vector3& E,
                      const Vector3& vout, Turn turn) {
  lane.CachedPoints = {S, Vector3::zero(), Vector3::zero(), E};
  if (turn == Turn::Straight) {
    lane.ControlPointCount = 0;
    return;
  }
  float t = 0, u = 0;
  bool corner = Intersect(S, vin, E, vout, t, u) && t > 0.5f && u < -0.5f;
  if (turn == Turn::Right && corner) {
    lane.ControlPointCount = 1;
    lane.CachedPoints[1] = S + vin * t;
    return;
  }
  float h1 = corner ? t * kHandle : Vector3::Distance(S, E) / 3.0f;
  float h2 = corner ? -u * kHandle : Vector3::Distance(S, E) / 3.0f;
  lane.ControlPointCount = 2;
  lane.CachedPoints[1] = S + vin * h1;
  lane.CachedPoints[2] = E - vout * h2;
}

inline std::vector<Vector3> Offset(const Centreline& line, const std::vector<float>& samples, float offset,
                                   float y) {
  std::vector<Vector3> out;
  out.reserve(samples.size());
  for (float s : samples) out.push_back(WithY(line.Point(s) + line.Right(s) * offset, y));
  return out;
}

inline std::vector<Vector3> Reversed(std::vector<Vector3> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

// A vertical face under a polyline, from bottomY up to topY, facing the left of
// the polyline's direction.
inline void AddWall(CitySurface& surface, const std::vector<Vector3>& line, float bottomY, float topY) {
  SurfaceStrip strip;
  for (const Vector3& p : line) {
    strip.left.push_back(WithY(p, bottomY));
    strip.right.push_back(WithY(p, topY));
  }
  surface.strips.push_back(std::move(strip));
}

// A raised band between an inner edge (next to the road) and an outer edge, with
// a kerb face along the inner edge and, when outerBottom is below the top, a
// face down to the ground along the outer edge.
inline void AddBand(CitySurface& surface, const std::vector<Vector3>& inner,
                    const std::vector<Vector3>& outer, bool roadOnLeft, float innerBottom, float outerBottom,
                    float top) {
  std::vector<Vector3> in, out;
  for (const Vector3& p : inner) in.push_back(WithY(p, top));
  for (const Vector3& p : outer) out.push_back(WithY(p, top));
  surface.strips.push_back(roadOnLeft ? SurfaceStrip{in, out} : SurfaceStrip{out, in});
  AddWall(surface, roadOnLeft ? inner : Reversed(inner), innerBottom, top);
  if (outerBottom < top) AddWall(surface, roadOnLeft ? Reversed(outer) : outer, outerBottom, top);
}

// A rectangle in the ground plane, clockwise seen from above.
inline SurfacePolygon Rectangle(float x0, float z0, float x1, float z1, float y) {
  SurfacePolygon polygon;
  polygon.centre = {(x0 + x1) * 0.5f, y, (z0 + z1) * 0.5f};
  polygon.outline = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
  return polygon;
}

inline CityBox Box(std::string name, std::string layer, const Vector3& centre, const Vector3& size,
                   float yaw = 0.0f, std::string tag = "Untagged") {
  return CityBox{std::move(name), std::move(layer), std::move(tag), centre, size, yaw};
}

inline Vector3 Polar(float radius, float degrees) {
  double t = degrees * (3.14159265358979323846 / 180.0);
  return {static_cast<float>(radius * std::cos(t)), 0.0f, static_cast<float>(radius * std::sin(t))};
}

class Builder {
 public:
  explicit Builder(uint64_t seed) : mRandom(seed) {
    mMap.seed = seed;
    mMap.name = "Patrol City";
    mMap.TrafficData.emplace_back();
  }

  CityMap Run() {
    ComputeSetbacks();
    for (size_t s = 0; s < mLayout.streets().size(); ++s) BuildStreet(static_cast<int>(s));
    for (size_t n = 0; n < mLayout.nodes().size(); ++n) BuildNode(static_cast<int>(n));
    BuildGridEdgePavements();
    BuildBlocks();
    BuildGroundAndHarbour();
    BuildTunnel();
    BuildPierStructure();
    BuildOuterBuildings();
    BuildRamps();
    BuildPickups();
    BuildProps();
    BuildRespawnPoints();
    mMap.playerStart = {"Player Start", {40.0f, 1.0f, -LaneOffset(0, 2)}, 90.0f};
    for (auto& road : Roads())
      for (auto& lane : road.Lanes) LaneBaker::Bake(lane);
    return std::move(mMap);
  }

 private:
  struct Block {
    float x0, z0, x1, z1;
  };
  // One street end at a node, seen from the node.
  struct Arm {
    int street = 0;
    bool atFrom = false;
    Vector3 dir;    // out of the node along the street
    Vector3 mouth;  // the street's middle where it meets the node's area
    float halfWidth = 0;
    int lanes = 0;
    int inRoad = -1;   // the road whose lanes end at the node
    int outRoad = -1;  // the road whose lanes start at the node
    float yaw = 0;
  };
  struct StreetInfo {
    float s0 = 0, s1 = 0;
    std::vector<int> forward, backward;  // road per piece, in the order of the street
    int surface = -1;
  };

  std::vector<BakedRoad>& Roads() { return mMap.TrafficData[0].RoadData; }
  const Layout::Street& StreetAt(int s) const { return mLayout.streets()[static_cast<size_t>(s)]; }
  const Layout::Node& NodeAt(int n) const { return mLayout.nodes()[static_cast<size_t>(n)]; }

  int AddRoad(std::string name, int intersection, int surface) {
    BakedRoad road;
    road.name = std::move(name);
    road.IntersectionID = intersection;
    road.surface = surface;
    Roads().push_back(std::move(road));
    return static_cast<int>(Roads().size()) - 1;
  }

  // Appends a lane to a road; returns its lane id.
  int AddLane(int roadId, BakedLane lane) {
    BakedRoad& road = Roads()[static_cast<size_t>(roadId)];
    lane.RoadID = roadId;
    road.Lanes.push_back(std::move(lane));
    return static_cast<int>(road.Lanes.size()) - 1;
  }

  BakedLane& LaneAt(int roadId, int laneId) {
    return Roads()[static_cast<size_t>(roadId)].Lanes[static_cast<size_t>(laneId)];
  }

  int AddSurface(CitySurface surface) {
    mMap.surfaces.push_back(std::move(surface));
    return static_cast<int>(mMap.surfaces.size()) - 1;
  }

  // ---- traffic network ----

  void ComputeSetbacks();

  static std::vector<float> Samples(const Centreline& line, float s0, float s1);

  std::string TravelName(const Layout::Street& street, bool forward, float s) const;

  void BuildStreet(int streetId);

  std::vector<Arm> ArmsOf(int nodeId) const;

  // The node's area: a star around the node through the corners of every
  // street mouth and the kerb corners between neighbouring streets.
  SurfacePolygon NodeArea(int nodeId, const std::vector<Arm>& arms) const;

  void BuildNode(int nodeId);

  // Two streets meeting at an angle: an ordinary road per direction whose lanes bend round.
  void BuildBend(const Layout::Node& node, const std::vector<Arm>& arms, int surfaceId);

  // ---- ground ----

  // The pavements along the outside of the grid: one band per side from corner
  // to corner, broken where a spoke leaves the grid.
  void BuildGridEdgePavements();

  void BuildBlocks();

  void BuildGroundAndHarbour();

  // The tunnel on the north spoke: walls and a ceiling a car can drive on when
  // the gravity zone inside turns gravity upside down.
  void BuildTunnel();

  // The part of the pier over the water: deck, pillars, railings and the barrier at its end.
  void BuildPierStructure();

  // Warehouses on the land between the ring and the harbour.
  void BuildOuterBuildings();

  // Six jumping ramps on the open ground between the grid and the ring, south of
  // the grid: two rows beside the grid's southern street, facing along it both
  // ways, and one beside each side of the south spoke, facing along the spoke.
  // Each stands on the grass just off the pavement with its slope toward the
  // traffic it serves, so a driver sees it ahead and swerves onto it at speed.
  // A car that reaches the lip at 80 km/h (with the ramp's kick) flies for two
  // seconds and more and some 70 m, and lands on open grass: nothing stands in
  // a ramp's flight line for 100 m beyond its lip. The seed varies only each
  // ramp's size.
  void BuildRamps();

  Vector3 BlockPavementPoint(const Block& block, int side, float t) const;

  void BuildPickups();

  void BuildProps();

  // Six points on the quay, facing inland (the car comes back to the nearest).
  void BuildRespawnPoints();

  const Layout mLayout;
  CityRandom mRandom;
  CityMap mMap;
  std::vector<float> mSetback;
  std::vector<StreetInfo> mStreets;
  std::vector<Block> mBlocks;
  int mNextIntersection = 0;
};

}  // namespace pc::citygen
