/*
 * Builds the drivable network: road surfaces with markings and pavements, the lanes on them, and
 * the links that lead from lane to lane. The order is fixed. Setbacks come first because they
 * decide where each street's lanes stop; streets come next, recording their roads in mStreets;
 * nodes come last, because they read those records and start and end their own lanes exactly on
 * the end points of street lanes. Roads and lanes refer to each other by index, so neither may be
 * reordered or removed once linked.
 */
#include "citygen/CityGenerator.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "citygen/CityBuilder.h"

namespace pc {
namespace citygen {

// Fills mSetback in node order, so a node's id is its index. With a widest half width of 8 m,
// lanes stop 11 m from a junction's node and 10 m from a bend's; at a dead end they stop 1 m short
// whatever the width.
void Builder::ComputeSetbacks() {
  for (const auto& node : mLayout.nodes()) {
    float widest = 0;
    for (int s : node.streets) widest = std::max(widest, StreetAt(s).HalfWidth());
    size_t degree = node.streets.size();
    mSetback.push_back(degree <= 1 ? kDeadEndSetback
                                   : widest + (degree == 2 ? kBendMargin : kJunctionMargin));
  }
}

// Two ends are enough for a straight line. An arc is cut into equal steps of at most
// kArcSampleMetres: 12 m gives 3 steps of 4 m and so 4 samples. The minimum of one step avoids a
// division by zero.
std::vector<float> Builder::Samples(const Centreline& line, float s0, float s1) {
  if (!line.arc) return {s0, s1};
  int n = std::max(1, static_cast<int>(std::ceil((s1 - s0) / kArcSampleMetres)));
  std::vector<float> out;
  for (int i = 0; i <= n; ++i) out.push_back(s0 + (s1 - s0) * static_cast<float>(i) / static_cast<float>(n));
  return out;
}

std::string Builder::TravelName(const Layout::Street& street, bool forward, float s) const {
  if (street.ring) return forward ? "anticlockwise" : "clockwise";
  // Compass looks at the heading at s only, so the backward direction needs its tangent flipped.
  Vector3 d = street.line.Tangent(s) * (forward ? 1.0f : -1.0f);
  return Compass(d) + "bound";
}

void Builder::BuildStreet(int streetId) {
  const Layout::Street& street = StreetAt(streetId);
  const Centreline& line = street.line;
  StreetInfo info;
  // s0 and s1 are both measured from the street's first node and bound its lanes. The street must
  // be longer than its two setbacks together, or s1 would fall before s0.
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
  // The edge lines are centred 0.15 m outside the outermost lanes, so they don't eat into the lane
  // width.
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
    // The pier's outer face ends at a depth of its own instead of at ground level.
    float outerBottom = street.pier ? -0.6f : Layout::kGroundY;
    if (street.pavementRight)
      AddBand(pavement, Offset(line, samples, hw, 0), Offset(line, samples, hw + Layout::kPavementWidth, 0),
              true, 0.0f, outerBottom, top);
    if (street.pavementLeft)
      AddBand(pavement, Offset(line, samples, -hw, 0), Offset(line, samples, -hw - Layout::kPavementWidth, 0),
              false, 0.0f, outerBottom, top);
    AddSurface(std::move(pavement));
  }

  // Roads per direction and piece: one cubic per lane on the ring, one straight lane elsewhere.
  int pieces = 1;
  if (line.arc) {
    // The angle is that of the part between the setbacks, not of the whole arc. 60 degrees gives
    // ceil(60 / 25) = 3 pieces of 20 degrees each.
    float degrees = (info.s1 - info.s0) / line.radius * Mathf::Rad2Deg;
    pieces = std::max(1, static_cast<int>(std::ceil(degrees / kArcPieceDegrees)));
  }
  for (int p = 0; p < pieces; ++p) {
    float a = info.s0 + (info.s1 - info.s0) * static_cast<float>(p) / static_cast<float>(pieces);
    float b = info.s0 + (info.s1 - info.s0) * static_cast<float>(p + 1) / static_cast<float>(pieces);
    std::string part = pieces > 1 ? " part " + std::to_string(p + 1) : "";
    for (int dirSign : {1, -1}) {
      bool forward = dirSign > 0;
      // Both directions cover the same stretch a to b, but a backward road starts at b, so its
      // lanes' first point is always where traffic enters.
      float sStart = forward ? a : b, sEnd = forward ? b : a;
      int road = AddRoad(street.name + " " + TravelName(street, forward, sStart) + part, -1, info.surface);
      (forward ? info.forward : info.backward).push_back(road);
      for (int k = 0; k < n; ++k) {
        BakedLane lane;
        lane.name = Roads()[static_cast<size_t>(road)].name + " lane " + std::to_string(k + 1);
        // Right() follows the forward direction, so the negative sign puts backward lanes on the
        // other side, which is the right of their own travel.
        float o = LaneOffset(k, n) * static_cast<float>(dirSign);
        Vector3 P0 = line.Point(sStart) + line.Right(sStart) * o;
        Vector3 P3 = line.Point(sEnd) + line.Right(sEnd) * o;
        lane.CachedPoints = {P0, Vector3::zero(), Vector3::zero(), P3};
        if (line.arc) {
          float radius = Vector3::Distance(P0, line.centre);
          float span = std::fabs(b - a) / line.radius;
          // The usual handle length for a cubic close to a circular arc. The angle is the same for
          // every lane but the radius is the lane's own: 20 degrees at 100 m gives about 11.7 m.
          float h = 4.0f / 3.0f * std::tan(span / 4.0f) * radius;
          // Tangents are flipped for backward lanes so both handles lie along the travel.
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
  // Stored by position, so streets must be built in id order for ArmsOf to find the right record.
  mStreets.push_back(std::move(info));
}

// Describes each street at a node as seen from the node, whichever way the street itself runs. The
// clockwise order of the result is what lets NodeArea treat consecutive arms as neighbours.
std::vector<Builder::Arm> Builder::ArmsOf(int nodeId) const {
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
      // Pieces are stored in street order for both directions, so at the first node the backward
      // road of piece 0 arrives and the forward one leaves. At the second node it is the last
      // piece, with the roles swapped.
      arm.inRoad = info.backward.front();
      arm.outRoad = info.forward.front();
    } else {
      arm.dir = -street.line.Tangent(info.s1);
      arm.mouth = street.line.Point(info.s1);
      arm.inRoad = info.forward.back();
      arm.outRoad = info.backward.back();
    }
    arm.yaw = YawOf(arm.dir);
    // Brings yaw into 0 to 360, so west sorts as 270 after south's 180 and not as -90 before
    // north.
    if (arm.yaw < 0) arm.yaw += 360.0f;
    arms.push_back(arm);
  }
  std::sort(arms.begin(), arms.end(), [](const Arm& a, const Arm& b) { return a.yaw < b.yaw; });
  return arms;
}

SurfacePolygon Builder::NodeArea(int nodeId, const std::vector<Arm>& arms) const {
  SurfacePolygon polygon;
  polygon.centre = NodeAt(nodeId).position;
  // Limits how far a kerb corner may lie from the street mouths. Kerbs that are almost parallel
  // meet far away and would pull a long spike out of the outline; a setback of 11 m allows 33 m.
  float reach = 3.0f * std::max(1.0f, mSetback[static_cast<size_t>(nodeId)]);
  for (size_t i = 0; i < arms.size(); ++i) {
    const Arm& a = arms[i];
    const Arm& b = arms[(i + 1) % arms.size()];
    Vector3 right = RightOf(a.dir);
    // Each arm adds its left corner, its right corner and then the point where its right kerb line
    // meets the left kerb line of the next arm clockwise. Where those lines are parallel, as along
    // the straight side of a T, the outline runs directly between the mouths.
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

// Joins every arriving street lane to the leaving lanes it may take. Each movement becomes a short
// lane linked at both ends: the arriving lane leads into it, and it leads into the leaving one.
void Builder::BuildNode(int nodeId) {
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
      // dir points out of the node, so the right-hand side of arriving traffic is the left of dir.
      // The line sits 0.4 m on the node's side of the mouth.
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
    // Dot products of unit vectors never exceed 1, so the first pair always replaces this start
    // value. Arms at 0, 90 and 180 degrees give 0, -1 and 0, which picks the first and third.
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
  // Road ids of the junction's pieces, -1 until a movement needs one, so no empty road is added.
  // Both pieces share one intersection id.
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
        // Lanes beyond the far street's count merge into its innermost lane: 3 lanes into 2 gives
        // 0 to 0, 1 to 1 and 2 to 1.
        for (int k = 0; k < a.lanes; ++k) movements.push_back({k, std::min(k, b.lanes - 1), false});
        for (int k = 0; k + 1 < std::min(a.lanes, b.lanes); ++k) {
          movements.push_back({k, k + 1, true});
          movements.push_back({k + 1, k, true});
        }
      } else if (turn == Turn::Right) {
        // Right turns run from kerb lane to kerb lane, left turns from innermost to innermost, so
        // neither cuts across lanes of its own direction.
        movements.push_back({0, 0, false});
      } else {
        movements.push_back({a.lanes - 1, b.lanes - 1, false});
      }

      for (const Movement& m : movements) {
        int kin = m.in, kout = m.out;
        // These references are taken after AddRoad above, since adding a road can move the whole
        // road list.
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
        // Looked up through ids again to add the link; the order in which links are added follows
        // the arms and movements.
        LaneAt(a.inRoad, kin).JointLanes.emplace_back(*piece, laneId);
      }
    }
}

// Runs once for each direction. Lane k continues as lane k for as many lanes as both streets have,
// and the roads carry intersection id -1, so no waiting rules are set on them.
void Builder::BuildBend(const Layout::Node& node, const std::vector<Arm>& arms, int surfaceId) {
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

}  // namespace citygen

// Each call uses a fresh Builder, which Run() leaves emptied of its map, so a Builder serves one
// run only.
CityMap CityGenerator::Generate(uint64_t seed) {
  return citygen::Builder(seed).Run();
}

}  // namespace pc
