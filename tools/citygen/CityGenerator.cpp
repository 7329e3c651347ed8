#include "citygen/CityGenerator.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "citygen/CityLayout.h"
#include "citygen/CityRandom.h"
#include "citygen/LaneBaker.h"
#include "platform/math/Mathf.h"

namespace pc {

namespace {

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

std::string Compass(const Vector3& d) {
  if (std::fabs(d.x) >= std::fabs(d.z)) return d.x >= 0 ? "east" : "west";
  return d.z >= 0 ? "north" : "south";
}

// 0 looking north, growing clockwise seen from above (90 east).
float YawOf(const Vector3& d) {
  return std::atan2(d.x, d.z) * Mathf::Rad2Deg;
}

Vector3 RightOf(const Vector3& d) {
  return Vector3::Cross(Vector3::up(), d).normalized();
}

Vector3 WithY(Vector3 v, float y) {
  v.y = y;
  return v;
}

// Offset of lane k (0 at the kerb) of n from the centreline, to the right of its travel. [Units: m]
float LaneOffset(int k, int n) {
  return (static_cast<float>(n - 1 - k) + 0.5f) * Layout::kLaneWidth;
}

// Where p + a t meets q + b u in the ground plane; false for (nearly) parallel lines.
bool Intersect(const Vector3& p, const Vector3& a, const Vector3& q, const Vector3& b, float& t, float& u) {
  float det = b.x * a.z - a.x * b.z;
  if (std::fabs(det) < 1e-3f) return false;
  Vector3 d = q - p;
  t = (b.x * d.z - d.x * b.z) / det;
  u = (a.x * d.z - a.z * d.x) / det;
  return true;
}

Turn TurnOf(const Vector3& vin, const Vector3& vout) {
  float angle = Vector3::SignedAngle(vin, vout, Vector3::up());
  if (std::fabs(angle) < kStraightDegrees) return Turn::Straight;
  if (std::fabs(angle) > 150.0f) return Turn::Back;
  return angle > 0 ? Turn::Right : Turn::Left;
}

const char* TurnName(Turn turn) {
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
void ShapeTurn(BakedLane& lane, const Vector3& S, const Vector3& vin, const Vector3& E, const Vector3& vout,
               Turn turn) {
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

std::vector<Vector3> Offset(const Centreline& line, const std::vector<float>& samples, float offset,
                            float y) {
  std::vector<Vector3> out;
  out.reserve(samples.size());
  for (float s : samples) out.push_back(WithY(line.Point(s) + line.Right(s) * offset, y));
  return out;
}

std::vector<Vector3> Reversed(std::vector<Vector3> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

// A vertical face under a polyline, from bottomY up to topY, facing the left of
// the polyline's direction.
void AddWall(CitySurface& surface, const std::vector<Vector3>& line, float bottomY, float topY) {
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
void AddBand(CitySurface& surface, const std::vector<Vector3>& inner, const std::vector<Vector3>& outer,
             bool roadOnLeft, float innerBottom, float outerBottom, float top) {
  std::vector<Vector3> in, out;
  for (const Vector3& p : inner) in.push_back(WithY(p, top));
  for (const Vector3& p : outer) out.push_back(WithY(p, top));
  surface.strips.push_back(roadOnLeft ? SurfaceStrip{in, out} : SurfaceStrip{out, in});
  AddWall(surface, roadOnLeft ? inner : Reversed(inner), innerBottom, top);
  if (outerBottom < top) AddWall(surface, roadOnLeft ? Reversed(outer) : outer, outerBottom, top);
}

// A rectangle in the ground plane, clockwise seen from above.
SurfacePolygon Rectangle(float x0, float z0, float x1, float z1, float y) {
  SurfacePolygon polygon;
  polygon.centre = {(x0 + x1) * 0.5f, y, (z0 + z1) * 0.5f};
  polygon.outline = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
  return polygon;
}

CityBox Box(std::string name, std::string layer, const Vector3& centre, const Vector3& size, float yaw = 0.0f,
            std::string tag = "Untagged") {
  return CityBox{std::move(name), std::move(layer), std::move(tag), centre, size, yaw};
}

Vector3 Polar(float radius, float degrees) {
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

  void ComputeSetbacks() {
    for (const auto& node : mLayout.nodes()) {
      float widest = 0;
      for (int s : node.streets) widest = std::max(widest, StreetAt(s).HalfWidth());
      size_t degree = node.streets.size();
      mSetback.push_back(degree <= 1 ? kDeadEndSetback
                                     : widest + (degree == 2 ? kBendMargin : kJunctionMargin));
    }
  }

  static std::vector<float> Samples(const Centreline& line, float s0, float s1) {
    if (!line.arc) return {s0, s1};
    int n = std::max(1, static_cast<int>(std::ceil((s1 - s0) / kArcSampleMetres)));
    std::vector<float> out;
    for (int i = 0; i <= n; ++i)
      out.push_back(s0 + (s1 - s0) * static_cast<float>(i) / static_cast<float>(n));
    return out;
  }

  std::string TravelName(const Layout::Street& street, bool forward, float s) const {
    if (street.ring) return forward ? "anticlockwise" : "clockwise";
    Vector3 d = street.line.Tangent(s) * (forward ? 1.0f : -1.0f);
    return Compass(d) + "bound";
  }

  void BuildStreet(int streetId) {
    const Layout::Street& street = StreetAt(streetId);
    const Centreline& line = street.line;
    StreetInfo info;
    info.s0 = mSetback[static_cast<size_t>(street.from)];
    info.s1 = line.Length() - mSetback[static_cast<size_t>(street.to)];
    const float hw = street.HalfWidth();
    const int n = street.lanesPerDirection;

    // The surface with its markings.
    CitySurface surface;
    surface.name = street.name;
    surface.kind = "road";
    surface.layer = "Road";
    surface.drivable = true;
    // At a dead end the road runs on to the node, beyond the end of its lanes.
    float surface0 = NodeAt(street.from).streets.size() <= 1 ? 0.0f : info.s0;
    float surface1 = NodeAt(street.to).streets.size() <= 1 ? line.Length() : info.s1;
    std::vector<float> samples = Samples(line, surface0, surface1);
    surface.strips.push_back({Offset(line, samples, -hw, 0.0f), Offset(line, samples, hw, 0.0f)});
    if (n == 1) {
      surface.markings.push_back({Offset(line, samples, 0.0f, 0.0f), kMarkingWidth, 3.0f, 6.0f});
    } else {
      surface.markings.push_back({Offset(line, samples, -0.15f, 0.0f), 0.12f, 0.0f, 0.0f});
      surface.markings.push_back({Offset(line, samples, 0.15f, 0.0f), 0.12f, 0.0f, 0.0f});
      for (int k = 1; k < n; ++k) {
        float o = static_cast<float>(k) * Layout::kLaneWidth;
        surface.markings.push_back({Offset(line, samples, -o, 0.0f), kMarkingWidth, 3.0f, 6.0f});
        surface.markings.push_back({Offset(line, samples, o, 0.0f), kMarkingWidth, 3.0f, 6.0f});
      }
    }
    float edge = static_cast<float>(n) * Layout::kLaneWidth + 0.15f;
    surface.markings.push_back({Offset(line, samples, -edge, 0.0f), kMarkingWidth, 0.0f, 0.0f});
    surface.markings.push_back({Offset(line, samples, edge, 0.0f), kMarkingWidth, 0.0f, 0.0f});
    info.surface = AddSurface(std::move(surface));

    // Pavements of its own (spokes, ring, pier).
    const float top = Layout::kKerbHeight;
    if (street.pavementLeft || street.pavementRight) {
      CitySurface pavement;
      pavement.name = street.name + " Pavements";
      pavement.kind = street.pier ? "pier" : "pavement";
      pavement.layer = "Sidewalk";
      float outerBottom = street.pier ? -0.6f : Layout::kGroundY;
      if (street.pavementRight)
        AddBand(pavement, Offset(line, samples, hw, 0), Offset(line, samples, hw + Layout::kPavementWidth, 0),
                true, 0.0f, outerBottom, top);
      if (street.pavementLeft)
        AddBand(pavement, Offset(line, samples, -hw, 0),
                Offset(line, samples, -hw - Layout::kPavementWidth, 0), false, 0.0f, outerBottom, top);
      AddSurface(std::move(pavement));
    }

    // Roads per direction and piece: one cubic per lane on the ring, one straight lane elsewhere.
    int pieces = 1;
    if (line.arc) {
      float degrees = (info.s1 - info.s0) / line.radius * Mathf::Rad2Deg;
      pieces = std::max(1, static_cast<int>(std::ceil(degrees / kArcPieceDegrees)));
    }
    for (int p = 0; p < pieces; ++p) {
      float a = info.s0 + (info.s1 - info.s0) * static_cast<float>(p) / static_cast<float>(pieces);
      float b = info.s0 + (info.s1 - info.s0) * static_cast<float>(p + 1) / static_cast<float>(pieces);
      std::string part = pieces > 1 ? " part " + std::to_string(p + 1) : "";
      for (int dirSign : {1, -1}) {
        bool forward = dirSign > 0;
        float sStart = forward ? a : b, sEnd = forward ? b : a;
        int road = AddRoad(street.name + " " + TravelName(street, forward, sStart) + part, -1, info.surface);
        (forward ? info.forward : info.backward).push_back(road);
        for (int k = 0; k < n; ++k) {
          BakedLane lane;
          lane.name = Roads()[static_cast<size_t>(road)].name + " lane " + std::to_string(k + 1);
          float o = LaneOffset(k, n) * static_cast<float>(dirSign);
          Vector3 P0 = line.Point(sStart) + line.Right(sStart) * o;
          Vector3 P3 = line.Point(sEnd) + line.Right(sEnd) * o;
          lane.CachedPoints = {P0, Vector3::zero(), Vector3::zero(), P3};
          if (line.arc) {
            float radius = Vector3::Distance(P0, line.centre);
            float span = std::fabs(b - a) / line.radius;
            float h = 4.0f / 3.0f * std::tan(span / 4.0f) * radius;
            Vector3 t0 = line.Tangent(sStart) * static_cast<float>(dirSign);
            Vector3 t3 = line.Tangent(sEnd) * static_cast<float>(dirSign);
            lane.ControlPointCount = 2;
            lane.CachedPoints[1] = P0 + t0 * h;
            lane.CachedPoints[2] = P3 - t3 * h;
          }
          AddLane(road, std::move(lane));
        }
      }
    }
    // Pieces in a row: forward piece p leads into p + 1, backward p into p - 1.
    for (int p = 0; p + 1 < pieces; ++p)
      for (int k = 0; k < n; ++k) {
        LaneAt(info.forward[static_cast<size_t>(p)], k)
            .JointLanes.emplace_back(info.forward[static_cast<size_t>(p + 1)], k);
        LaneAt(info.backward[static_cast<size_t>(p + 1)], k)
            .JointLanes.emplace_back(info.backward[static_cast<size_t>(p)], k);
      }
    mStreets.push_back(std::move(info));
  }

  std::vector<Arm> ArmsOf(int nodeId) const {
    std::vector<Arm> arms;
    for (int s : NodeAt(nodeId).streets) {
      const Layout::Street& street = StreetAt(s);
      const StreetInfo& info = mStreets[static_cast<size_t>(s)];
      Arm arm;
      arm.street = s;
      arm.atFrom = street.from == nodeId;
      arm.halfWidth = street.HalfWidth();
      arm.lanes = street.lanesPerDirection;
      if (arm.atFrom) {
        arm.dir = street.line.Tangent(info.s0);
        arm.mouth = street.line.Point(info.s0);
        arm.inRoad = info.backward.front();
        arm.outRoad = info.forward.front();
      } else {
        arm.dir = -street.line.Tangent(info.s1);
        arm.mouth = street.line.Point(info.s1);
        arm.inRoad = info.forward.back();
        arm.outRoad = info.backward.back();
      }
      arm.yaw = YawOf(arm.dir);
      if (arm.yaw < 0) arm.yaw += 360.0f;
      arms.push_back(arm);
    }
    std::sort(arms.begin(), arms.end(), [](const Arm& a, const Arm& b) { return a.yaw < b.yaw; });
    return arms;
  }

  // The node's area: a star around the node through the corners of every
  // street mouth and the kerb corners between neighbouring streets.
  SurfacePolygon NodeArea(int nodeId, const std::vector<Arm>& arms) const {
    SurfacePolygon polygon;
    polygon.centre = NodeAt(nodeId).position;
    float reach = 3.0f * std::max(1.0f, mSetback[static_cast<size_t>(nodeId)]);
    for (size_t i = 0; i < arms.size(); ++i) {
      const Arm& a = arms[i];
      const Arm& b = arms[(i + 1) % arms.size()];
      Vector3 right = RightOf(a.dir);
      polygon.outline.push_back(a.mouth - right * a.halfWidth);
      Vector3 aRight = a.mouth + right * a.halfWidth;
      polygon.outline.push_back(aRight);
      Vector3 bLeft = b.mouth - RightOf(b.dir) * b.halfWidth;
      float t = 0, u = 0;
      if (Intersect(aRight, a.dir, bLeft, b.dir, t, u) && std::fabs(t) < reach && std::fabs(u) < reach)
        polygon.outline.push_back(aRight + a.dir * t);
    }
    for (auto& p : polygon.outline) p.y = 0.0f;
    return polygon;
  }

  void BuildNode(int nodeId) {
    const Layout::Node& node = NodeAt(nodeId);
    std::vector<Arm> arms = ArmsOf(nodeId);
    if (arms.size() <= 1) return;  // a dead end: the lanes arriving here lead nowhere

    CitySurface surface;
    surface.name = node.name;
    surface.kind = arms.size() >= 3 ? "junction" : "road";
    surface.layer = "Road";
    surface.drivable = true;
    surface.polygons.push_back(NodeArea(nodeId, arms));
    if (arms.size() >= 3) {
      // Stop lines across the arriving lanes.
      for (const Arm& arm : arms) {
        Vector3 side = -RightOf(arm.dir);
        Vector3 base = arm.mouth - arm.dir * 0.4f;
        surface.markings.push_back(
            {{base + side * 0.3f, base + side * (static_cast<float>(arm.lanes) * Layout::kLaneWidth)},
             0.5f,
             0.0f,
             0.0f});
      }
    }
    int surfaceId = AddSurface(std::move(surface));

    if (arms.size() == 2) {
      BuildBend(node, arms, surfaceId);
      return;
    }

    int intersection = mNextIntersection++;
    // Which arms carry the through road of a T: the two most nearly opposite.
    size_t mainA = 0, mainB = 1;
    if (arms.size() == 3) {
      float best = 2.0f;
      for (size_t i = 0; i < 3; ++i)
        for (size_t j = i + 1; j < 3; ++j) {
          float d = Vector3::Dot(arms[i].dir, arms[j].dir);
          if (d < best) {
            best = d;
            mainA = i;
            mainB = j;
          }
        }
    }
    int crossing = -1, corners = -1;
    for (size_t ai = 0; ai < arms.size(); ++ai)
      for (size_t bi = 0; bi < arms.size(); ++bi) {
        if (ai == bi) continue;
        const Arm& a = arms[ai];
        const Arm& b = arms[bi];
        Vector3 vin = -a.dir, vout = b.dir;
        Turn turn = TurnOf(vin, vout);
        if (turn == Turn::Back) continue;

        // The waiting rules. A four-way lets one movement at a time across
        // (straight on and left turns wait for a clear junction) while right
        // turns, kept on a piece of their own, flow freely. A T lets the through
        // road flow; left turns off it and every movement out of the side street
        // wait for a clear junction; right turns off the through road never wait.
        bool wait = false, dontWait = false;
        int* piece = &crossing;
        const char* pieceName = "crossing";
        if (arms.size() >= 4) {
          if (turn == Turn::Right)
            piece = &corners, pieceName = "corners";
          else
            wait = true;
        } else {
          bool fromMain = ai == mainA || ai == mainB;
          bool toMain = bi == mainA || bi == mainB;
          pieceName = "T";
          if (!fromMain)
            wait = true;
          else if (!toMain)
            (turn == Turn::Right ? dontWait : wait) = true;
        }
        if (*piece < 0) *piece = AddRoad(node.name + " " + pieceName, intersection, surfaceId);

        // Straight on, every lane keeps its lane and may also cross into the one
        // beside it, so traffic on a wide road can reach the lane it turns from.
        struct Movement {
          int in, out;
          bool crossover;
        };
        std::vector<Movement> movements;
        if (turn == Turn::Straight) {
          for (int k = 0; k < a.lanes; ++k) movements.push_back({k, std::min(k, b.lanes - 1), false});
          for (int k = 0; k + 1 < std::min(a.lanes, b.lanes); ++k) {
            movements.push_back({k, k + 1, true});
            movements.push_back({k + 1, k, true});
          }
        } else if (turn == Turn::Right) {
          movements.push_back({0, 0, false});
        } else {
          movements.push_back({a.lanes - 1, b.lanes - 1, false});
        }

        for (const Movement& m : movements) {
          int kin = m.in, kout = m.out;
          const BakedLane& in = LaneAt(a.inRoad, kin);
          const BakedLane& out = LaneAt(b.outRoad, kout);
          BakedLane lane;
          lane.name = node.name + " from " + Compass(a.dir) + " " +
                      (m.crossover ? "crossover" : TurnName(turn)) + " lane " + std::to_string(kin + 1);
          if (m.crossover) {
            // An S from one lane into the next: handles a third of the way along the travel.
            float reach = Vector3::Distance(in.CachedPoints[3], out.CachedPoints[0]) / 3.0f;
            lane.ControlPointCount = 2;
            lane.CachedPoints = {in.CachedPoints[3], in.CachedPoints[3] + vin * reach,
                                 out.CachedPoints[0] - vout * reach, out.CachedPoints[0]};
          } else {
            ShapeTurn(lane, in.CachedPoints[3], vin, out.CachedPoints[0], vout, turn);
          }
          lane.IsIntersection = true;
          lane.WaitForClearIntersection = wait;
          lane.DontWaitForThisLane = dontWait;
          lane.JointLanes.emplace_back(b.outRoad, kout);
          int laneId = AddLane(*piece, std::move(lane));
          LaneAt(a.inRoad, kin).JointLanes.emplace_back(*piece, laneId);
        }
      }
  }

  // Two streets meeting at an angle: an ordinary road per direction whose lanes bend round.
  void BuildBend(const Layout::Node& node, const std::vector<Arm>& arms, int surfaceId) {
    for (size_t ai = 0; ai < 2; ++ai) {
      const Arm& a = arms[ai];
      const Arm& b = arms[1 - ai];
      Vector3 vin = -a.dir, vout = b.dir;
      Turn turn = TurnOf(vin, vout);
      int road = AddRoad(node.name + " bend from " + Compass(a.dir), -1, surfaceId);
      for (int k = 0; k < std::min(a.lanes, b.lanes); ++k) {
        BakedLane lane;
        lane.name = node.name + " bend from " + Compass(a.dir) + " lane " + std::to_string(k + 1);
        ShapeTurn(lane, LaneAt(a.inRoad, k).CachedPoints[3], vin, LaneAt(b.outRoad, k).CachedPoints[0], vout,
                  turn);
        lane.JointLanes.emplace_back(b.outRoad, k);
        int laneId = AddLane(road, std::move(lane));
        LaneAt(a.inRoad, k).JointLanes.emplace_back(road, laneId);
      }
    }
  }

  // ---- ground ----

  // The pavements along the outside of the grid: one band per side from corner
  // to corner, broken where a spoke leaves the grid.
  void BuildGridEdgePavements() {
    const float first = Layout::GridLine(0), last = Layout::GridLine(Layout::kGridNodes - 1);
    const float hw = Layout::GridHalfWidth(0), pw = Layout::kPavementWidth;
    const float gap = Layout::GridHalfWidth(3);
    const float top = Layout::kKerbHeight;
    CitySurface pavement;
    pavement.name = "Grid Edge Pavements";
    pavement.kind = "pavement";
    pavement.layer = "Sidewalk";
    auto band = [&](float from, float to, float roadLine, float sign, bool alongX) {
      // Travel along +x (rows) or +z (columns); sign: the pavement lies on the + or - side.
      auto at = [&](float along, float offset) {
        return alongX ? Vector3{along, 0, roadLine + offset} : Vector3{roadLine + offset, 0, along};
      };
      std::vector<Vector3> inner = {at(from, sign * hw), at(to, sign * hw)};
      std::vector<Vector3> outer = {at(from, sign * (hw + pw)), at(to, sign * (hw + pw))};
      // Travelling +x the right side is -z; travelling +z the right side is +x.
      bool pavementOnRight = alongX ? sign < 0 : sign > 0;
      AddBand(pavement, inner, outer, pavementOnRight, 0.0f, Layout::kGroundY, top);
    };
    const float reach = hw + pw;
    // South and north rows reach over the corners; west and east columns stop at them.
    for (auto [line, sign] : {std::pair{first, -1.0f}, std::pair{last, 1.0f}}) {
      band(first - reach, -gap, line, sign, true);
      band(gap, last + reach, line, sign, true);
    }
    for (auto [line, sign] : {std::pair{first, -1.0f}, std::pair{last, 1.0f}}) {
      band(first - hw, -gap, line, sign, false);
      band(gap, last + hw, line, sign, false);
    }
    AddSurface(std::move(pavement));
  }

  void BuildBlocks() {
    const float top = Layout::kKerbHeight;
    const float centreSpan = Layout::kBlock * 3.0f;
    for (int i = 0; i + 1 < Layout::kGridNodes; ++i)
      for (int j = 0; j + 1 < Layout::kGridNodes; ++j) {
        std::string name = "Block " + std::string(1, static_cast<char>('A' + i)) + std::to_string(j + 1);
        float x0 = Layout::GridLine(i) + Layout::GridHalfWidth(i),
              x1 = Layout::GridLine(i + 1) - Layout::GridHalfWidth(i + 1);
        float z0 = Layout::GridLine(j) + Layout::GridHalfWidth(j),
              z1 = Layout::GridLine(j + 1) - Layout::GridHalfWidth(j + 1);
        CitySurface pavement;
        pavement.name = name + " Pavement";
        pavement.kind = "pavement";
        pavement.layer = "Sidewalk";
        SurfacePolygon slab = Rectangle(x0, z0, x1, z1, top);
        std::vector<Vector3> kerb = slab.outline;
        kerb.push_back(kerb.front());
        pavement.polygons.push_back(slab);
        AddWall(pavement, kerb, 0.0f, top);
        AddSurface(std::move(pavement));

        float lx0 = x0 + kLotInset, lx1 = x1 - kLotInset, lz0 = z0 + kLotInset, lz1 = z1 - kLotInset;
        CitySurface lawn;
        lawn.name = name + " Lawn";
        lawn.kind = "lawn";
        lawn.layer = "Ground";
        lawn.polygons.push_back(Rectangle(lx0, lz0, lx1, lz1, top + kLawnLift));
        AddSurface(std::move(lawn));

        // Four lots per block; taller buildings towards the middle of the city.
        float gap = 4.0f;
        float pw = (lx1 - lx0 - gap) * 0.5f, pd = (lz1 - lz0 - gap) * 0.5f;
        int lot = 0;
        for (int a = 0; a < 2; ++a)
          for (int b = 0; b < 2; ++b) {
            ++lot;
            if (mRandom.Chance(0.12)) continue;  // a little park
            float cx = lx0 + pw * 0.5f + static_cast<float>(a) * (pw + gap);
            float cz = lz0 + pd * 0.5f + static_cast<float>(b) * (pd + gap);
            float sx = pw * mRandom.Range(0.6f, 0.92f), sz = pd * mRandom.Range(0.6f, 0.92f);
            cx += mRandom.Range(-0.5f, 0.5f) * (pw - sx);
            cz += mRandom.Range(-0.5f, 0.5f) * (pd - sz);
            float central = 1.0f - std::min(1.0f, std::sqrt(cx * cx + cz * cz) / centreSpan);
            float height = mRandom.Range(8.0f, 24.0f) + central * mRandom.Range(10.0f, 45.0f);
            mMap.buildings.push_back(Box(name + " Building " + std::to_string(lot), "Buildings",
                                         {cx, top + height * 0.5f, cz}, {sx, height, sz}));
          }
        mBlocks.push_back({x0, z0, x1, z1});
      }
  }

  void BuildGroundAndHarbour() {
    CitySurface ground;
    ground.name = "Ground";
    ground.kind = "ground";
    ground.layer = "Ground";
    ground.polygons.push_back(Rectangle(Layout::kLandWest, Layout::kLandSouth, Layout::kQuayEdge,
                                        Layout::kLandNorth, Layout::kGroundY));
    AddSurface(std::move(ground));

    CitySurface floor;
    floor.name = "Harbour Floor";
    floor.kind = "ground";
    floor.layer = "Ground";
    floor.polygons.push_back(Rectangle(Layout::kQuayEdge, Layout::kLandSouth, Layout::kHarbourEast,
                                       Layout::kLandNorth, Layout::kHarbourFloorY));
    AddSurface(std::move(floor));

    // The quay along the water, broken where the pier crosses it.
    const float x0 = Layout::kQuayEdge - Layout::kQuayWidth, x1 = Layout::kQuayEdge;
    const float pierZ = (x0 + x1) * 0.5f * std::tan(Layout::kPierAngle * Mathf::Deg2Rad);
    const float pierHalf = 12.0f;
    CitySurface quay;
    quay.name = "Quay";
    quay.kind = "quay";
    quay.layer = "Sidewalk";
    for (auto [z0, z1] :
         {std::pair{Layout::kLandSouth, pierZ - pierHalf}, std::pair{pierZ + pierHalf, Layout::kLandNorth}})
      AddBand(quay, {{x0, 0, z0}, {x0, 0, z1}}, {{x1, 0, z0}, {x1, 0, z1}}, true, Layout::kGroundY,
              Layout::kHarbourFloorY, Layout::kKerbHeight);
    AddSurface(std::move(quay));

    float depth = Layout::kWaterSurfaceY - Layout::kHarbourFloorY;
    float width = Layout::kHarbourEast - Layout::kQuayEdge, length = Layout::kLandNorth - Layout::kLandSouth;
    mMap.water.push_back(
        Box("Water", "Water",
            {(Layout::kQuayEdge + Layout::kHarbourEast) * 0.5f, Layout::kHarbourFloorY + depth * 0.5f,
             (Layout::kLandSouth + Layout::kLandNorth) * 0.5f},
            {width, depth, length}, 0.0f, "Water"));

    // Walls round the land where it does not meet the water.
    const float wallHeight = 2.0f;
    float landWidth = Layout::kQuayEdge - Layout::kLandWest;
    float midX = (Layout::kQuayEdge + Layout::kLandWest) * 0.5f;
    mMap.buildings.push_back(Box("Boundary Wall West", "Buildings",
                                 {Layout::kLandWest - 0.5f, wallHeight * 0.5f, 0},
                                 {1.0f, wallHeight, length}));
    mMap.buildings.push_back(Box("Boundary Wall South", "Buildings",
                                 {midX, wallHeight * 0.5f, Layout::kLandSouth - 0.5f},
                                 {landWidth, wallHeight, 1.0f}));
    mMap.buildings.push_back(Box("Boundary Wall North", "Buildings",
                                 {midX, wallHeight * 0.5f, Layout::kLandNorth + 0.5f},
                                 {landWidth, wallHeight, 1.0f}));
  }

  // The tunnel on the north spoke: walls and a ceiling a car can drive on when
  // the gravity zone inside turns gravity upside down.
  void BuildTunnel() {
    const float inner = 2.0f * Layout::kLaneWidth + Layout::kGutter + Layout::kPavementWidth;
    const float length = Layout::kTunnelNorth - Layout::kTunnelSouth;
    const float mid = (Layout::kTunnelNorth + Layout::kTunnelSouth) * 0.5f;
    const float h = Layout::kTunnelHeight;
    for (float side : {-1.0f, 1.0f})
      mMap.buildings.push_back(Box(side < 0 ? "Tunnel Wall West" : "Tunnel Wall East", "Buildings",
                                   {side * (inner + 0.5f), (h + 1.0f) * 0.5f, mid},
                                   {1.0f, h + 1.0f, length}));
    mMap.buildings.push_back(
        Box("Tunnel Ceiling", "Buildings", {0, h + 0.5f, mid}, {2 * inner + 2.0f, 1.0f, length}));
    for (float z : {Layout::kTunnelSouth, Layout::kTunnelNorth})
      mMap.buildings.push_back(Box(z < mid ? "Tunnel Portal South" : "Tunnel Portal North", "Buildings",
                                   {0, h + 2.5f, z}, {2 * inner + 2.0f, 3.0f, 1.0f}));
    mMap.gravityZones.push_back(Box("Tunnel Gravity Zone", "Trigger", {0, h * 0.5f, mid},
                                    {2 * inner, h, length - 10.0f}, 0.0f, "GravityTrigger"));
  }

  // The part of the pier over the water: deck, pillars, railings and the barrier at its end.
  void BuildPierStructure() {
    const Vector3 dir = Polar(1.0f, Layout::kPierAngle);
    const float yaw = YawOf(dir);
    const float half = CityLayout::kLaneWidth + CityLayout::kGutter + CityLayout::kPavementWidth;
    const float overWater = Layout::kQuayEdge / dir.x;
    const float end = Layout::kPierEndRadius;
    const float deckLength = end + 6.0f - overWater;
    Vector3 deckMid = dir * (overWater + deckLength * 0.5f);
    mMap.buildings.push_back(
        Box("Pier Deck", "Buildings", WithY(deckMid, -0.35f), {2 * half, 0.5f, deckLength}, yaw));
    for (float r = overWater + 10.0f; r < end + 4.0f; r += 20.0f)
      for (float side : {-1.0f, 1.0f}) {
        Vector3 at = dir * r + RightOf(dir) * (side * (half - 1.0f));
        float height = -0.6f - Layout::kHarbourFloorY;
        mMap.buildings.push_back(Box("Pier Pillar", "Buildings",
                                     WithY(at, Layout::kHarbourFloorY + height * 0.5f), {1.5f, height, 1.5f},
                                     yaw));
      }
    for (float side : {-1.0f, 1.0f})
      mMap.buildings.push_back(Box(side < 0 ? "Pier Railing Left" : "Pier Railing Right", "Buildings",
                                   WithY(deckMid + RightOf(dir) * (side * (half + 0.1f)), 0.6f),
                                   {0.2f, 1.0f, deckLength}, yaw));
    mMap.buildings.push_back(
        Box("Pier Barrier", "Buildings", WithY(dir * (end + 5.5f), 0.7f), {2 * half, 1.2f, 0.6f}, yaw));

    // The platform at the dead end, beyond the last stretch of lane.
    CitySurface platform;
    platform.name = "Pier End Platform";
    platform.kind = "pier";
    platform.layer = "Sidewalk";
    Vector3 right = RightOf(dir);
    Vector3 a = dir * end, b = dir * (end + 6.0f);
    AddBand(platform, {a - right * half, a + right * half}, {b - right * half, b + right * half}, false, 0.0f,
            -0.6f, Layout::kKerbHeight);
    AddSurface(std::move(platform));
  }

  // Warehouses on the land between the ring and the harbour.
  void BuildOuterBuildings() {
    const Vector3 spots[] = {{375, 0, 445},  {320, 0, 480},  {390, 0, 360},
                             {375, 0, -445}, {320, 0, -480}, {390, 0, -360}};
    int k = 0;
    for (const Vector3& spot : spots) {
      float sx = mRandom.Range(18.0f, 28.0f), sz = mRandom.Range(12.0f, 22.0f),
            h = mRandom.Range(7.0f, 12.0f);
      mMap.buildings.push_back(Box("Warehouse " + std::to_string(++k), "Buildings",
                                   {spot.x, Layout::kGroundY + h * 0.5f, spot.z}, {sx, h, sz}));
    }
  }

  // Six jumping ramps on the open ground between the grid and the ring, south of
  // the grid: two rows beside the grid's southern street, facing along it both
  // ways, and one beside each side of the south spoke, facing along the spoke.
  // Each stands on the grass just off the pavement with its slope toward the
  // traffic it serves, so a driver sees it ahead and swerves onto it at speed.
  // A car that reaches the lip at 80 km/h (with the ramp's kick) flies for two
  // seconds and more and some 70 m, and lands on open grass: nothing stands in
  // a ramp's flight line for 100 m beyond its lip. The seed varies only each
  // ramp's size.
  void BuildRamps() {
    struct Spot {
      float x, z, yaw;
    };
    // The low edge of each ramp, and the way it faces.
    const Spot spots[] = {{-200.0f, -255.0f, 90.0f}, {-60.0f, -268.0f, 270.0f}, {200.0f, -255.0f, 270.0f},
                          {60.0f, -268.0f, 90.0f},   {-17.5f, -280.0f, 180.0f}, {17.5f, -352.0f, 0.0f}};
    int k = 0;
    for (const Spot& spot : spots) {
      CityRamp ramp;
      ramp.name = "Ramp " + std::to_string(++k);
      // The same draws per ramp as ever, so pickups and props keep their seeds.
      mRandom.Range(-8.0f, 8.0f);
      mRandom.Int(0, 4);
      mRandom.Range(-20.0f, 20.0f);
      mRandom.Range(10.0f, 16.0f);
      ramp.yaw = spot.yaw;
      ramp.width = mRandom.Range(6.0f, 8.0f);
      ramp.height = kRampMinHeight + (mRandom.Range(1.5f, 3.5f) - 1.5f) * 0.5f;
      // A slope of about 16 degrees: steep enough to fly, gentle enough that the
      // bumpers clear it.
      ramp.length = ramp.height * kRampLengthPerHeight;
      ramp.position = {spot.x, Layout::kGroundY, spot.z};
      mMap.ramps.push_back(ramp);
    }
  }

  Vector3 BlockPavementPoint(const Block& block, int side, float t) const {
    const float in = 1.5f;  // from the kerb
    switch (side) {
      case 0:
        return {block.x0 + in, 0, block.z0 + (block.z1 - block.z0) * t};
      case 1:
        return {block.x0 + (block.x1 - block.x0) * t, 0, block.z1 - in};
      case 2:
        return {block.x1 - in, 0, block.z0 + (block.z1 - block.z0) * t};
      default:
        return {block.x0 + (block.x1 - block.x0) * t, 0, block.z0 + in};
    }
  }

  void BuildPickups() {
    const float lift = 1.0f;
    const float top = Layout::kKerbHeight;
    int k = 0;
    auto add = [&](const Vector3& at) { mMap.pickups.push_back({"Cash" + std::to_string(++k), at, 0.0f}); };
    for (const Block& block : mBlocks)
      if (mRandom.Chance(0.5))
        add(WithY(BlockPavementPoint(block, mRandom.Int(0, 4), mRandom.Range(0.2f, 0.8f)), top + lift));
    for (const CityRamp& ramp : mMap.ramps) {
      Vector3 forward = Quaternion::Euler(0, ramp.yaw, 0) * Vector3::forward();
      add(ramp.position + forward * (ramp.length + 6.0f) + Vector3::up() * (ramp.height + 2.0f));
    }
    const float mid = (Layout::kTunnelNorth + Layout::kTunnelSouth) * 0.5f;
    add({-3.5f, lift, mid - 10.0f});
    add({3.5f, Layout::kTunnelHeight - 1.0f, mid + 10.0f});
    add(Polar(Layout::kPierEndRadius + 3.0f, Layout::kPierAngle) + Vector3::up() * (top + lift));
    const float ringPavement = Layout::kRingRadius + 2.0f * Layout::kLaneWidth + Layout::kGutter + 1.5f;
    for (int i = 0; i < 8; ++i)
      add(Polar(ringPavement, 45.0f * static_cast<float>(i) + mRandom.Range(5.0f, 40.0f)) +
          Vector3::up() * (top + lift));
  }

  void BuildProps() {
    static const char* kinds[] = {"cone", "barrel", "crate"};
    const float top = Layout::kKerbHeight;
    int k = 0;
    auto cluster = [&](const Vector3& at, float yaw) {
      int count = mRandom.Int(4, 8);
      const char* kind = kinds[mRandom.Int(0, 3)];
      Quaternion turn = Quaternion::Euler(0, yaw, 0);
      for (int i = 0; i < count; ++i) {
        Vector3 offset =
            turn * Vector3{static_cast<float>(i % 3) * 1.2f, 0, static_cast<float>(i / 3) * 1.2f};
        if (mRandom.Chance(0.3)) kind = kinds[mRandom.Int(0, 3)];
        mMap.props.push_back({"Prop " + std::to_string(++k), kind, at + offset, mRandom.Range(0.0f, 360.0f)});
      }
    };
    for (int c = 0; c < 12; ++c) {
      const Block& block = mBlocks[static_cast<size_t>(mRandom.Int(0, static_cast<int>(mBlocks.size())))];
      int corner = mRandom.Int(0, 4);
      float x = (corner & 1) ? block.x1 - 3.9f : block.x0 + 0.5f;
      float z = (corner & 2) ? block.z1 - 3.9f : block.z0 + 0.5f;
      cluster({x, top, z}, 0.0f);
    }
    for (float cx : {-130.0f, 130.0f})
      cluster({cx - 40.0f, Layout::kGroundY, -285.0f}, mRandom.Range(0.0f, 90.0f));
    const Vector3 pier = Polar(1.0f, Layout::kPierAngle);
    cluster(pier * (Layout::kPierEndRadius + 1.0f) + RightOf(pier) * 2.0f + Vector3::up() * top, YawOf(pier));
    cluster({Layout::kQuayEdge - 8.0f, top, -120.0f}, 0.0f);
  }

  // Six points on the quay, facing inland (the car comes back to the nearest).
  void BuildRespawnPoints() {
    const float x = Layout::kQuayEdge - 8.0f;
    int k = 0;
    for (float z : {-330.0f, -200.0f, -70.0f, 60.0f, 260.0f, 390.0f})
      mMap.respawnPoints.push_back({"Respawn " + std::to_string(++k), {x, Layout::kKerbHeight, z}, 270.0f});
  }

  const Layout mLayout;
  CityRandom mRandom;
  CityMap mMap;
  std::vector<float> mSetback;
  std::vector<StreetInfo> mStreets;
  std::vector<Block> mBlocks;
  int mNextIntersection = 0;
};

}  // namespace

CityMap CityGenerator::Generate(uint64_t seed) {
  return Builder(seed).Run();
}

}  // namespace pc
