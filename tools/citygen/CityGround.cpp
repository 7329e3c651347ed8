/*
 * Builds the ground-level parts of the city as flat polygons, kerbed bands and boxes: pavements,
 * blocks with buildings, harbour, tunnel, pier, ramps, pickups, props and respawn points. Surfaces
 * go through AddSurface, while boxes and placements are appended straight to mMap. BuildBlocks
 * records its rectangles in mBlocks, which BuildPickups and BuildProps read, and BuildPickups also
 * reads the ramps that BuildRamps leaves in mMap, so those two must run first. The varied parts
 * draw from the one mRandom stream, so adding, dropping or reordering a draw changes whatever is
 * built after it.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "citygen/CityBuilder.h"

namespace pc::citygen {

// Paves the outer side of the four edge streets, which no block borders. Each edge is laid as two
// bands with a hole in the middle, where the avenue and its spoke pass through.
void Builder::BuildGridEdgePavements() {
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
    // The inner edge follows the road border and the outer one lies a pavement width further out.
    // On the south row, with its line at -240 and sign -1, they run at z = -244 and z = -247.
    std::vector<Vector3> inner = {at(from, sign * hw), at(to, sign * hw)};
    std::vector<Vector3> outer = {at(from, sign * (hw + pw)), at(to, sign * (hw + pw))};
    // Travelling +x the right side is -z; travelling +z the right side is +x.
    bool pavementOnRight = alongX ? sign < 0 : sign > 0;
    AddBand(pavement, inner, outer, pavementOnRight, 0.0f, Layout::kGroundY, top);
  };
  const float reach = hw + pw;
  // South and north rows reach over the corners; west and east columns stop at them.
  for (auto [line, sign] : {std::pair{first, -1.0f}, std::pair{last, 1.0f}}) {
    // The rows start at -247 and so include the corner squares. The columns below start at -244,
    // the inner edge of the row, so a corner is not paved twice.
    band(first - reach, -gap, line, sign, true);
    band(gap, last + reach, line, sign, true);
  }
  for (auto [line, sign] : {std::pair{first, -1.0f}, std::pair{last, 1.0f}}) {
    band(first - hw, -gap, line, sign, false);
    band(gap, last + hw, line, sign, false);
  }
  AddSurface(std::move(pavement));
}

// Fills the 6 x 6 blocks between the grid streets with a kerbed slab, a lawn and up to four
// buildings, and records the slab rectangle for the later steps.
void Builder::BuildBlocks() {
  const float top = Layout::kKerbHeight;
  const float centreSpan = Layout::kBlock * 3.0f;
  for (int i = 0; i + 1 < Layout::kGridNodes; ++i)
    for (int j = 0; j + 1 < Layout::kGridNodes; ++j) {
      // Column letter and row number, as in the junction names: i = 0, j = 0 gives "Block A1".
      std::string name = "Block " + std::string(1, static_cast<char>('A' + i)) + std::to_string(j + 1);
      // The slab starts where the street surface ends, so blocks beside an avenue are narrower:
      // column 0 spans -236 to -164 (72 m), column 2 spans -76 to -7.5 (68.5 m).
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
      // Repeating the first corner closes the line, so the kerb wall also gets its fourth side.
      kerb.push_back(kerb.front());
      pavement.polygons.push_back(slab);
      AddWall(pavement, kerb, 0.0f, top);
      AddSurface(std::move(pavement));

      float lx0 = x0 + kLotInset, lx1 = x1 - kLotInset, lz0 = z0 + kLotInset, lz1 = z1 - kLotInset;
      CitySurface lawn;
      lawn.name = name + " Lawn";
      lawn.kind = "lawn";
      lawn.layer = "Ground";
      // The slab polygon covers the whole block, lawn area included. The lift keeps the lawn from
      // lying in the same plane.
      lawn.polygons.push_back(Rectangle(lx0, lz0, lx1, lz1, top + kLawnLift));
      AddSurface(std::move(lawn));

      // Four lots per block; taller buildings towards the middle of the city.
      float gap = 4.0f;
      float pw = (lx1 - lx0 - gap) * 0.5f, pd = (lz1 - lz0 - gap) * 0.5f;
      int lot = 0;
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
          // Counted before the park test, so a building's number tells its lot and a park leaves a
          // gap in the numbers.
          ++lot;
          // A park ends the lot after this one draw, while a built lot makes six more. Changing
          // the chance therefore alters the rest of the city as well.
          if (mRandom.Chance(0.12)) continue;  // a little park
          float cx = lx0 + pw * 0.5f + static_cast<float>(a) * (pw + gap);
          float cz = lz0 + pd * 0.5f + static_cast<float>(b) * (pd + gap);
          float sx = pw * mRandom.Range(0.6f, 0.92f), sz = pd * mRandom.Range(0.6f, 0.92f);
          // Shifts the building by at most half the space left over, so it stays inside its lot:
          // with a lot of 30 m and a building of 24 m the shift is at most 3 m either way.
          cx += mRandom.Range(-0.5f, 0.5f) * (pw - sx);
          cz += mRandom.Range(-0.5f, 0.5f) * (pd - sz);
          // 1 at the city centre, falling evenly to 0 at 240 m and clamped there, so the corners
          // do not go negative. A lot 120 m out gets 0.5.
          float central = 1.0f - std::min(1.0f, std::sqrt(cx * cx + cz * cz) / centreSpan);
          // With central at 0 the height is 8 to 24 m; with 0.5 it is 13 to 46.5 m.
          float height = mRandom.Range(8.0f, 24.0f) + central * mRandom.Range(10.0f, 45.0f);
          mMap.buildings.push_back(Box(name + " Building " + std::to_string(lot), "Buildings",
                                       {cx, top + height * 0.5f, cz}, {sx, height, sz}));
        }
      // The kerb rectangle is kept, not the lawn, because pickups and props are placed relative to
      // the kerb.
      mBlocks.push_back({x0, z0, x1, z1});
    }
}

// Lays the land, the harbour floor, the quay and the water, then closes the three land sides away
// from the water with walls. Land and floor share the quay edge as their border.
void Builder::BuildGroundAndHarbour() {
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
  // The z at which the pier's centre line crosses the middle of the quay strip: 432 * tan(20
  // degrees), about 157.2.
  const float pierZ = (x0 + x1) * 0.5f * std::tan(Layout::kPierAngle * Mathf::Deg2Rad);
  // Leaves the quay open from about 145.2 to 169.2. The pier is 7 m wide to each side and slants
  // across the 16 m strip, which takes up about 10.4 m along z, so a gap of just 7 m would not
  // clear it.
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

  // 10.5 m from floor to surface. The box is placed by its centre, hence half the depth above the
  // floor.
  float depth = Layout::kWaterSurfaceY - Layout::kHarbourFloorY;
  float width = Layout::kHarbourEast - Layout::kQuayEdge, length = Layout::kLandNorth - Layout::kLandSouth;
  mMap.water.push_back(
      Box("Water", "Water",
          {(Layout::kQuayEdge + Layout::kHarbourEast) * 0.5f, Layout::kHarbourFloorY + depth * 0.5f,
           (Layout::kLandSouth + Layout::kLandNorth) * 0.5f},
          {width, depth, length}, 0.0f, "Water"));

  // Walls round the land where it does not meet the water.
  const float wallHeight = 2.0f;
  // The walls are 1 m thick and centred half a metre outside the land, so their inner faces stand
  // on its edge.
  float landWidth = Layout::kQuayEdge - Layout::kLandWest;
  float midX = (Layout::kQuayEdge + Layout::kLandWest) * 0.5f;
  mMap.buildings.push_back(Box("Boundary Wall West", "Buildings",
                               {Layout::kLandWest - 0.5f, wallHeight * 0.5f, 0}, {1.0f, wallHeight, length}));
  mMap.buildings.push_back(Box("Boundary Wall South", "Buildings",
                               {midX, wallHeight * 0.5f, Layout::kLandSouth - 0.5f},
                               {landWidth, wallHeight, 1.0f}));
  mMap.buildings.push_back(Box("Boundary Wall North", "Buildings",
                               {midX, wallHeight * 0.5f, Layout::kLandNorth + 0.5f},
                               {landWidth, wallHeight, 1.0f}));
}

// Encloses the north spoke between z = 290 and z = 350 with two walls, a ceiling and a portal
// above each mouth, and puts the gravity trigger inside.
void Builder::BuildTunnel() {
  // Half the clear width: two lanes, gutter and pavement make 10.5 m. The walls stand outside this
  // line, so the road section is not narrowed.
  const float inner = 2.0f * Layout::kLaneWidth + Layout::kGutter + Layout::kPavementWidth;
  const float length = Layout::kTunnelNorth - Layout::kTunnelSouth;
  const float mid = (Layout::kTunnelNorth + Layout::kTunnelSouth) * 0.5f;
  const float h = Layout::kTunnelHeight;
  for (float side : {-1.0f, 1.0f})
    mMap.buildings.push_back(Box(side < 0 ? "Tunnel Wall West" : "Tunnel Wall East", "Buildings",
                                 {side * (inner + 0.5f), (h + 1.0f) * 0.5f, mid}, {1.0f, h + 1.0f, length}));
  // Spans y = 8 to 9 and reaches the outer faces of the walls, which are a metre taller than the
  // clear height and so meet its top.
  mMap.buildings.push_back(
      Box("Tunnel Ceiling", "Buildings", {0, h + 0.5f, mid}, {2 * inner + 2.0f, 1.0f, length}));
  for (float z : {Layout::kTunnelSouth, Layout::kTunnelNorth})
    mMap.buildings.push_back(Box(z < mid ? "Tunnel Portal South" : "Tunnel Portal North", "Buildings",
                                 {0, h + 2.5f, z}, {2 * inner + 2.0f, 3.0f, 1.0f}));
  // Ten metres shorter than the tunnel, so the zone begins 5 m inside each mouth, from z = 295 to
  // z = 345.
  mMap.gravityZones.push_back(Box("Tunnel Gravity Zone", "Trigger", {0, h * 0.5f, mid},
                                  {2 * inner, h, length - 10.0f}, 0.0f, "GravityTrigger"));
}

// Builds what carries and closes the pier: deck, pillars, railings, end barrier and the raised
// platform at its tip. Positions are distances along dir from the city centre, and yaw turns the
// boxes to match.
void Builder::BuildPierStructure() {
  const Vector3 dir = Polar(1.0f, Layout::kPierAngle);
  const float yaw = YawOf(dir);
  const float half = CityLayout::kLaneWidth + CityLayout::kGutter + CityLayout::kPavementWidth;
  // Distance along the pier at which x reaches the quay edge: 440 / cos(20 degrees), about 468.2.
  // The deck runs from there to 606.
  const float overWater = Layout::kQuayEdge / dir.x;
  const float end = Layout::kPierEndRadius;
  const float deckLength = end + 6.0f - overWater;
  Vector3 deckMid = dir * (overWater + deckLength * 0.5f);
  // The deck fills y = -0.6 to -0.1, which leaves its top just below the road level of 0.
  mMap.buildings.push_back(
      Box("Pier Deck", "Buildings", WithY(deckMid, -0.35f), {2 * half, 0.5f, deckLength}, yaw));
  for (float r = overWater + 10.0f; r < end + 4.0f; r += 20.0f)
    for (float side : {-1.0f, 1.0f}) {
      Vector3 at = dir * r + RightOf(dir) * (side * (half - 1.0f));
      // 11.4 m, from the harbour floor up to the underside of the deck at -0.6. It must follow if
      // the deck is moved or made thicker.
      float height = -0.6f - Layout::kHarbourFloorY;
      mMap.buildings.push_back(Box("Pier Pillar", "Buildings",
                                   WithY(at, Layout::kHarbourFloorY + height * 0.5f), {1.5f, height, 1.5f},
                                   yaw));
    }
  for (float side : {-1.0f, 1.0f})
    mMap.buildings.push_back(Box(side < 0 ? "Pier Railing Left" : "Pier Railing Right", "Buildings",
                                 WithY(deckMid + RightOf(dir) * (side * (half + 0.1f)), 0.6f),
                                 {0.2f, 1.0f, deckLength}, yaw));
  // Centred half a metre before the end of the deck, across its full width.
  mMap.buildings.push_back(
      Box("Pier Barrier", "Buildings", WithY(dir * (end + 5.5f), 0.7f), {2 * half, 1.2f, 0.6f}, yaw));

  // The platform at the dead end, beyond the last stretch of lane.
  CitySurface platform;
  platform.name = "Pier End Platform";
  platform.kind = "pier";
  platform.layer = "Sidewalk";
  Vector3 right = RightOf(dir);
  Vector3 a = dir * end, b = dir * (end + 6.0f);
  // The edges run from left to right across the pier. Seen in that direction the outer edge, 6 m
  // further out, lies on the left, so the flag is false.
  AddBand(platform, {a - right * half, a + right * half}, {b - right * half, b + right * half}, false, 0.0f,
          -0.6f, Layout::kKerbHeight);
  AddSurface(std::move(platform));
}

void Builder::BuildOuterBuildings() {
  // Hand-placed between the ring and the quay. Even the widest warehouse at x = 390 ends at 404,
  // short of the quay's inner edge at 424.
  const Vector3 spots[] = {{375, 0, 445},  {320, 0, 480},  {390, 0, 360},
                           {375, 0, -445}, {320, 0, -480}, {390, 0, -360}};
  int k = 0;
  for (const Vector3& spot : spots) {
    float sx = mRandom.Range(18.0f, 28.0f), sz = mRandom.Range(12.0f, 22.0f), h = mRandom.Range(7.0f, 12.0f);
    mMap.buildings.push_back(Box("Warehouse " + std::to_string(++k), "Buildings",
                                 {spot.x, Layout::kGroundY + h * 0.5f, spot.z}, {sx, h, sz}));
  }
}

void Builder::BuildRamps() {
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
    // The draw contributes 0 to 1 m above the minimum: 2.5 adds 0.5 m. The length is derived from
    // the result, so the slope is the same for every ramp.
    ramp.height = kRampMinHeight + (mRandom.Range(1.5f, 3.5f) - 1.5f) * 0.5f;
    // A slope of about 16 degrees: steep enough to fly, gentle enough that the
    // bumpers clear it.
    ramp.length = ramp.height * kRampLengthPerHeight;
    ramp.position = {spot.x, Layout::kGroundY, spot.z};
    mMap.ramps.push_back(ramp);
  }
}

// Turns a side number and a fraction along it into a point 1.5 m in from the kerb: 0 is west, 1
// north, 2 east and anything else south. The height is left at 0 for the caller to set.
Vector3 Builder::BlockPavementPoint(const Block& block, int side, float t) const {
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

// Places cash on block pavements, beyond the ramps, in the tunnel, on the pier and round the ring.
// One counter numbers them in that order.
void Builder::BuildPickups() {
  const float lift = 1.0f;
  const float top = Layout::kKerbHeight;
  int k = 0;
  auto add = [&](const Vector3& at) { mMap.pickups.push_back({"Cash" + std::to_string(++k), at, 0.0f}); };
  for (const Block& block : mBlocks)
    if (mRandom.Chance(0.5))
      add(WithY(BlockPavementPoint(block, mRandom.Int(0, 4), mRandom.Range(0.2f, 0.8f)), top + lift));
  for (const CityRamp& ramp : mMap.ramps) {
    Vector3 forward = Quaternion::Euler(0, ramp.yaw, 0) * Vector3::forward();
    // A ramp's position is its low edge, so this point is 6 m past the high end and 2 m above it,
    // to be taken in flight.
    add(ramp.position + forward * (ramp.length + 6.0f) + Vector3::up() * (ramp.height + 2.0f));
  }
  const float mid = (Layout::kTunnelNorth + Layout::kTunnelSouth) * 0.5f;
  add({-3.5f, lift, mid - 10.0f});
  // Hangs 1 m below the ceiling at z = 330, inside the gravity zone.
  add({3.5f, Layout::kTunnelHeight - 1.0f, mid + 10.0f});
  add(Polar(Layout::kPierEndRadius + 3.0f, Layout::kPierAngle) + Vector3::up() * (top + lift));
  // The middle of the ring's outer pavement: the road ends at 407.5 and the strip is 3 m wide,
  // which gives 409.
  const float ringPavement = Layout::kRingRadius + 2.0f * Layout::kLaneWidth + Layout::kGutter + 1.5f;
  for (int i = 0; i < 8; ++i)
    add(Polar(ringPavement, 45.0f * static_cast<float>(i) + mRandom.Range(5.0f, 40.0f)) +
        Vector3::up() * (top + lift));
}

void Builder::BuildProps() {
  static const char* kinds[] = {"cone", "barrel", "crate"};
  const float top = Layout::kKerbHeight;
  int k = 0;
  // Sets 4 to 7 props in rows of three, 1.2 m apart, growing from the given point: prop 4 stands
  // at (1.2, 1.2) before the turn.
  auto cluster = [&](const Vector3& at, float yaw) {
    int count = mRandom.Int(4, 8);
    const char* kind = kinds[mRandom.Int(0, 3)];
    Quaternion turn = Quaternion::Euler(0, yaw, 0);
    for (int i = 0; i < count; ++i) {
      Vector3 offset = turn * Vector3{static_cast<float>(i % 3) * 1.2f, 0, static_cast<float>(i / 3) * 1.2f};
      // The new kind also holds for the props that follow, until another change is drawn.
      if (mRandom.Chance(0.3)) kind = kinds[mRandom.Int(0, 3)];
      mMap.props.push_back({"Prop " + std::to_string(++k), kind, at + offset, mRandom.Range(0.0f, 360.0f)});
    }
  };
  for (int c = 0; c < 12; ++c) {
    // Needs at least one block, because Int requires hi > lo.
    const Block& block = mBlocks[static_cast<size_t>(mRandom.Int(0, static_cast<int>(mBlocks.size())))];
    int corner = mRandom.Int(0, 4);
    // Bit 0 picks east and bit 1 north. A cluster grows up to 2.4 m towards + from its start, so
    // the east and north corners begin 3.9 m in and end 1.5 m from the kerb.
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

// Sets the points along the middle of the quay, facing -x, away from the water. The step from z =
// 60 to z = 260 passes over the gap left for the pier.
void Builder::BuildRespawnPoints() {
  const float x = Layout::kQuayEdge - 8.0f;
  int k = 0;
  for (float z : {-330.0f, -200.0f, -70.0f, 60.0f, 260.0f, 390.0f})
    mMap.respawnPoints.push_back({"Respawn " + std::to_string(++k), {x, Layout::kKerbHeight, z}, 270.0f});
}

}  // namespace pc::citygen
