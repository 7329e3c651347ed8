/*
 * Watches a drive and reports it as event lines, regular status lines, a summary and an optional
 * map picture. After each frame it compares the car's position, cash, fuel and respawn flag with
 * those of the frame before and turns differences into events and totals, while a listener placed
 * on the car gathers collisions in between. Positions are put into words from the city map, read
 * at construction, and from the traffic lanes, read once the traffic manager has them. Finish
 * prints the totals and then draws the city, the route and the events.
 */
#include "app/DriveReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>

#include "app/CityPicture.h"
#include "content/CityContent.h"
#include "platform/core/Engine.h"
#include "platform/core/Layers.h"
#include "platform/physics/Collision.h"
#include "platform/vehicle/CarController.h"
#include "scene/GameManager.h"
#include "scene/SavedProgress.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {

namespace {

// Hears the collisions of the car it sits on; the report reads and clears them
// after each frame.
class CollisionListener : public Component {
 public:
  // Name and layer are copied at the impact, so Hear can word the hit from them. `other` serves
  // for identity: to find the vehicle among the traffic and to recognise the last thing hit.
  struct Contact {
    Ref<SceneObject> other;
    std::string name;
    int layer = 0;
    float speed = 0.0f;  // [Units: m/s]
    Vector3 point;
  };
  std::vector<Contact> contacts;

  void OnCollisionEnter(const Collision& collision) override {
    Contact c;
    SceneObject& other = collision.other();
    c.other = other;
    c.name = other.name();
    c.layer = other.layer();
    c.speed = collision.relativeVelocity.magnitude();
    // A collision without contact points is placed at the car itself.
    c.point = collision.contacts.empty() ? node().position() : collision.contacts.front().point;
    contacts.push_back(std::move(c));
  }
};

using Point = CityPicture::Point;

// Upright bounds on the ground plane; height is ignored. The box starts inside out, so the first
// Add sets all four sides, and until then valid() is false and Contains finds nothing.
struct Box2 {
  float x0 = std::numeric_limits<float>::max(), z0 = std::numeric_limits<float>::max();
  float x1 = std::numeric_limits<float>::lowest(), z1 = std::numeric_limits<float>::lowest();
  void Add(const Vector3& p) {
    x0 = std::min(x0, p.x);
    z0 = std::min(z0, p.z);
    x1 = std::max(x1, p.x);
    z1 = std::max(z1, p.z);
  }
  bool Contains(const Vector3& p, float margin = 0.0f) const {
    return p.x >= x0 - margin && p.x <= x1 + margin && p.z >= z0 - margin && p.z <= z1 + margin;
  }
  bool valid() const { return x0 <= x1; }
  // Zero inside the box, otherwise the straight distance to the nearest side or corner: 3 m beyond
  // in x and 4 m beyond in z gives 5 m.
  float Distance(const Vector3& p) const {
    const float dx = std::max({x0 - p.x, 0.0f, p.x - x1}), dz = std::max({z0 - p.z, 0.0f, p.z - z1});
    return std::sqrt(dx * dx + dz * dz);
  }
};

// A surface as outlines on the ground plane (strip quads and polygons), with their bounds.
struct Flat {
  std::string kind;
  Box2 bounds;
  std::vector<std::vector<Vector3>> outlines;
};

// Two successive points on the left and right side make one quad, listed around its edge so that
// it does not cross itself. Five points a side give four quads; if one side is longer, its surplus
// points are left out.
Flat Flatten(const CitySurface& s) {
  Flat f;
  f.kind = s.kind;
  for (const SurfaceStrip& strip : s.strips)
    for (size_t i = 0; i + 1 < strip.left.size() && i + 1 < strip.right.size(); ++i)
      f.outlines.push_back({strip.left[i], strip.right[i], strip.right[i + 1], strip.left[i + 1]});
  for (const SurfacePolygon& polygon : s.polygons) f.outlines.push_back(polygon.outline);
  for (const auto& outline : f.outlines)
    for (const Vector3& p : outline) f.bounds.Add(p);
  return f;
}

// Counts the edges that a ray from p towards +x crosses; an odd count means inside. Edges of
// constant z fail the first test, so the division does not meet zero, and an empty outline gives
// false.
bool Inside(const std::vector<Vector3>& outline, const Vector3& p) {
  bool in = false;
  for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const Vector3& a = outline[i];
    const Vector3& b = outline[j];
    if ((a.z > p.z) != (b.z > p.z) && p.x < a.x + (p.z - a.z) / (b.z - a.z) * (b.x - a.x)) in = !in;
  }
  return in;
}

// The four corners of an upright box on the ground plane. A positive yaw turns +z towards +x.
std::vector<Vector3> Corners(const CityBox& box) {
  // With a yaw of 90 degrees `ahead` becomes +x and `right` becomes -z.
  const float yaw = box.yaw * 3.14159265f / 180.0f;
  const Vector3 right{std::cos(yaw), 0.0f, -std::sin(yaw)};
  const Vector3 ahead{std::sin(yaw), 0.0f, std::cos(yaw)};
  const Vector3 rx = right * (box.size.x * 0.5f), az = ahead * (box.size.z * 0.5f);
  // The corners run around the box, so the result can be filled or traced as an outline. They keep
  // the height of the box's centre.
  return {box.centre - rx - az, box.centre + rx - az, box.centre + rx + az, box.centre - rx + az};
}

float Horizontal(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The format must take exactly one floating-point value. Longer results are cut to 63 characters.
std::string Format(const char* format, double a) {
  char text[64];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

std::string Kmh(float metresPerSecond) {
  // 3.6 converts from m/s: 10 m/s reads "36 km/h".
  return Format("%.0f km/h", metresPerSecond * 3.6f);
}

}  // namespace

struct DriveReport::Impl {
  // Held by reference, so the stream must outlive the report.
  std::ostream& out;
  std::string picturePath;

  // The city as its map file lays it out.
  bool haveMap = false;
  CityMap map;
  std::vector<Flat> surfaces;
  std::vector<size_t> roadSurfaces;                     // indices of road and junction surfaces
  std::vector<std::pair<std::string, Vector3>> blocks;  // "C4" and the block's middle
  Box2 downtown;
  Vector3 downtownCentre;
  std::vector<Box2> harbour;

  // The lanes as pieces of straight line, from the traffic manager's network.
  struct Piece {
    int road = 0;
    Vector3 a, b;
  };
  // Empty until ReadNetwork has succeeded, which is also how it knows its work is done.
  // Piece::road is an index into roadNames.
  std::vector<Piece> pieces;
  std::vector<std::string> roadNames;

  // What the last frame showed.
  bool started = false;
  // The car that carries the listener; AfterFrame places a new listener when the player's vehicle
  // is another one.
  Ref<SceneObject> car;
  Ref<CollisionListener> listener;
  Vector3 lastPosition;
  int lastCash = 0;
  int lastFuel = 0;
  bool lastRespawning = false;
  std::vector<char> lastOnLane;
  // Game time at which a vehicle was seen leaving its lane, or -1; like lastOnLane it shares the
  // index of CarObjects.
  std::vector<double> leftLaneAt;
  double nextLine = kLinePeriod;
  // The last hit, so one crash that touches several times counts once.
  Ref<SceneObject> lastHitOther;
  double lastHitTime = -1.0;

  // One line for each stretch without a jump. A line is created with its first point, so the code
  // below can take its front and back.
  std::vector<std::vector<Vector3>> route;
  std::vector<Event> events;
  Totals totals;

  // Without the map the text report still works, but leaves out districts and time on the road,
  // and Picture returns an error.
  Impl(std::ostream& o, std::string path) : out(o), picturePath(std::move(path)) {
    MapLoadResult loaded = LoadCityMap();
    if (!loaded.ok) {
      Log::Warning("Drive report without the city map: " + loaded.error);
      return;
    }
    haveMap = true;
    map = std::move(loaded.map);
    for (const CitySurface& s : map.surfaces) {
      surfaces.push_back(Flatten(s));
      // The surface has just been added, so its index is the last one. The list saves OnRoad from
      // testing lawns and pavements.
      if (s.kind == "road" || s.kind == "junction") roadSurfaces.push_back(surfaces.size() - 1);
      if (s.kind == "quay" || s.kind == "pier") harbour.push_back(surfaces.back().bounds);
      // The map names its downtown blocks "Block C4 Pavement", "Block C4 Lawn".
      if (s.name.rfind("Block ", 0) == 0 && surfaces.back().bounds.valid()) {
        // Skips the six characters of "Block " and stops at the next space, so "Block C4 Pavement"
        // gives "C4". A name without a second space is taken to its end.
        std::string block = s.name.substr(6, s.name.find(' ', 6) - 6);
        const Box2& b = surfaces.back().bounds;
        // A block with several surfaces is listed several times, which does no harm because
        // District looks for the nearest entry.
        blocks.emplace_back(block, Vector3{(b.x0 + b.x1) * 0.5f, 0.0f, (b.z0 + b.z1) * 0.5f});
        downtown.Add({b.x0, 0.0f, b.z0});
        downtown.Add({b.x1, 0.0f, b.z1});
      }
    }
    if (downtown.valid())
      downtownCentre = {(downtown.x0 + downtown.x1) * 0.5f, 0.0f, (downtown.z0 + downtown.z1) * 0.5f};
  }

  void ReadNetwork() {
    // Called every frame, because the network may not be there yet on the first ones; once pieces
    // exist this returns at once.
    if (!pieces.empty()) return;
    TrafficLaneManager* tm = TrafficLaneManager::Instance.get();
    MapTrafficData* network = tm ? tm->ActiveMapTrafficData : nullptr;
    if (!network) return;
    // A lane curve becomes eight straight pieces through nine sampled points, each piece starting
    // where the one before ended.
    constexpr int kSteps = 8;
    for (size_t r = 0; r < network->RoadData.size(); ++r) {
      const TrafficRoadData& road = network->RoadData[r];
      // Added for a road even if it has no lanes with a curve, so that road ids and names stay in
      // step.
      roadNames.push_back(road.RoadObj ? road.RoadObj->name() : "road " + std::to_string(r));
      for (const TrafficLaneData& lane : road.Lanes) {
        if (!lane.Bezier) continue;
        Vector3 from = lane.Bezier->GetPosition(0.0f, true);
        for (int i = 1; i <= kSteps; ++i) {
          Vector3 to = lane.Bezier->GetPosition(static_cast<float>(i) / kSteps, true);
          pieces.push_back({static_cast<int>(r), from, to});
          from = to;
        }
      }
    }
  }

  // The bounds are a cheap first test before the outlines are walked. Height plays no part.
  bool OnRoad(const Vector3& p) const {
    for (size_t i : roadSurfaces) {
      const Flat& f = surfaces[i];
      if (!f.bounds.Contains(p)) continue;
      for (const auto& outline : f.outlines)
        if (Inside(outline, p)) return true;
    }
    return false;
  }

  // The first match wins: downtown with a margin of 6 m, then within 30 m of a quay or pier, then
  // a compass direction seen from the middle of downtown.
  std::string District(const Vector3& p) const {
    if (downtown.valid() && downtown.Contains(p, 6.0f)) {
      const std::pair<std::string, Vector3>* nearest = nullptr;
      float best = std::numeric_limits<float>::max();
      for (const auto& block : blocks) {
        float d = Horizontal(block.second, p);
        if (d < best) {
          best = d;
          nearest = &block;
        }
      }
      return nearest ? "downtown by block " + nearest->first : "downtown";
    }
    for (const Box2& b : harbour)
      if (b.Distance(p) < 30.0f) return "the harbour";
    // Without downtown blocks there is no centre to take a direction from.
    if (!downtown.valid()) return "the city";
    // The compass from downtown: north is +z, east +x.
    static const char* kSides[] = {"north", "north-east", "east", "south-east",
                                   "south", "south-west", "west", "north-west"};
    const float angle = std::atan2(p.x - downtownCentre.x, p.z - downtownCentre.z);  // 0 north, clockwise
    int sector = static_cast<int>(std::lround(angle / (3.14159265f / 4.0f)));
    // Rounding gives -4 to 4, and this wraps it to 0..7. Due west is -90 degrees, so sector -2
    // becomes 6, "west"; -4 and 4 both become 4, "south".
    sector = ((sector % 8) + 8) % 8;
    return std::string(kSides[sector]) + " outskirts";
  }

  // The nearest road's id, or -1.
  int NearestRoad(const Vector3& p) const {
    // Measures to the nearest point of each lane piece. Squared distances are enough for
    // comparing, and -1 remains when no lanes have been read.
    int best = -1;
    float bestDistance = std::numeric_limits<float>::max();
    for (const Piece& piece : pieces) {
      const float dx = piece.b.x - piece.a.x, dz = piece.b.z - piece.a.z;
      const float length2 = dx * dx + dz * dz;
      float t = length2 > 0 ? ((p.x - piece.a.x) * dx + (p.z - piece.a.z) * dz) / length2 : 0.0f;
      t = std::clamp(t, 0.0f, 1.0f);
      const float ex = piece.a.x + t * dx - p.x, ez = piece.a.z + t * dz - p.z;
      const float d = ex * ex + ez * ez;
      if (d < bestDistance) {
        bestDistance = d;
        best = piece.road;
      }
    }
    return best;
  }

  std::string Where(const Vector3& p) const {
    const int road = NearestRoad(p);
    std::string where;
    if (road >= 0) {
      // Without the map nothing tells road from grass, so the position is worded as being on the
      // nearest road.
      const bool on = !haveMap || OnRoad(p);
      where = (on ? "on " : "off the road by ") + roadNames[static_cast<size_t>(road)] + " (road " +
              std::to_string(road) + ")";
    } else {
      where = Format("at (%.0f", p.x) + Format(", %.0f)", p.z);
    }
    if (haveMap) where += ", " + District(p);
    return where;
  }

  // The one place where events are stored and printed, so the list and the text agree. Totals are
  // counted by the callers.
  void Add(EventKind kind, const Vector3& position, const std::string& text) {
    const double t = Time::time();
    events.push_back({kind, t, position, text});
    out << Format("Event %5.1f s  ", t) << text << "\n";
  }

  // The id is still printed when it is out of range or has no object; the name then falls back to
  // "vehicle".
  std::string TrafficName(size_t id) const {
    TrafficLaneManager* tm = TrafficLaneManager::Instance.get();
    SceneObject* o = tm && id < tm->CarObjects.size() ? tm->CarObjects[id].VehicleObj.get() : nullptr;
    return (o ? o->name() : std::string("vehicle")) + " (traffic " + std::to_string(id) + ")";
  }

  // The traffic vehicle's id, or -1 for anything else.
  static int TrafficId(const SceneObject* o) {
    TrafficLaneManager* tm = TrafficLaneManager::Instance.get();
    if (!tm || !o) return -1;
    // The index in CarObjects is the id that TrafficName expects.
    for (size_t i = 0; i < tm->CarObjects.size(); ++i)
      if (tm->CarObjects[i].VehicleObj.get() == o) return static_cast<int>(i);
    return -1;
  }

  void WatchTraffic() {
    TrafficLaneManager* tm = TrafficLaneManager::Instance.get();
    if (!tm) return;
    const size_t n = tm->CarObjects.size();
    const size_t known = lastOnLane.size();
    // New vehicles are appended as on their lane with no leaving time; the entries of known ones
    // stay as they are.
    lastOnLane.resize(n, 1);
    leftLaneAt.resize(n, -1.0);
    for (size_t i = 0; i < n; ++i) {
      const VehicleTrafficData& v = tm->CarObjects[i];
      SceneObject* o = v.VehicleObj.get();
      const bool onLane = v.IsOnRoad;
      // A vehicle seen for the first time just sets the starting state, since comparing it with
      // the filler value could report an event that did not happen. One without an object is
      // followed silently, because an event needs its position.
      if (i >= known || !o) {
        lastOnLane[i] = onLane;
        continue;
      }
      if (lastOnLane[i] && !onLane) {
        ++totals.leftLane;
        leftLaneAt[i] = Time::time();
        Add(EventKind::LeftLane, o->node().position(), TrafficName(i) + " knocked off its lane");
      } else if (!lastOnLane[i] && onLane) {
        ++totals.rejoins;
        // A vehicle already off its lane when first seen has no leaving time, so the duration is
        // left out.
        std::string after = leftLaneAt[i] >= 0 ? Format(" after %.1f s", Time::time() - leftLaneAt[i]) : "";
        Add(EventKind::Rejoin, o->node().position(),
            TrafficName(i) + " rejoined its lane " + Where(o->node().position()) + after);
      }
      lastOnLane[i] = onLane;
    }
  }

  void Hear(const Vector3& carPosition) {
    CollisionListener* heard = listener.get();
    if (!heard) return;
    for (const CollisionListener::Contact& c : heard->contacts) {
      const std::string& layer = Layers::LayerToName(c.layer);
      const int traffic = TrafficId(c.other.get());
      // Contact with anything else, such as the ground, is not a hit.
      const bool solid = traffic >= 0 || layer == "AI" || layer == "Buildings" || layer == "Props" ||
                         layer == "Obstacle" || layer == "Trees";
      if (!solid || c.speed < kHitSpeed) continue;
      // One crash touches more than once: the same thing within a second is the same hit.
      if (c.other && c.other.get() == lastHitOther.get() && Time::time() - lastHitTime < 1.0) continue;
      lastHitOther = c.other;
      lastHitTime = Time::time();
      ++totals.hits;
      if (traffic >= 0) ++totals.trafficHits;
      totals.hardestHit = std::max(totals.hardestHit, c.speed * 3.6f);
      std::string what = traffic >= 0 ? TrafficName(static_cast<size_t>(traffic)) : c.name;
      Add(EventKind::Hit, c.point, "hit " + what + " at " + Kmh(c.speed) + " " + Where(carPosition));
    }
    // Cleared even if nothing counted; otherwise the same contacts would be read again next frame.
    heard->contacts.clear();
  }

  void AfterFrame() {
    ReadNetwork();
    GameManager* gm = GameManager::instance.get();
    SceneObject* now = gm ? gm->CurrentPlayerVehicle.get() : nullptr;
    // Frames without a player vehicle, as in the garage, add neither time nor distance.
    if (!now) return;
    if (car.get() != now || !listener) {
      // Runs for the first car, for a different one, and when the listener has gone.
      car = *now;
      listener = now->AddComponent<CollisionListener>();
    }
    const Vector3 position = now->node().position();
    CarController* controller = now->GetComponent<CarController>();
    // Reversing counts by its size, so it can also set the top speed.
    const float speedKmh = controller ? std::fabs(controller->speed()) : 0.0f;
    const int cash = SavedProgress::Cash();
    // The extra tank is added as a full kTankTicks, so that both tanks compare as one number
    // between frames.
    const int fuel = gm->count + (gm->ExtraFueling ? GameManager::kTankTicks : 0);
    const bool respawning = gm->respawingOnce;
    // The first frame is compared with itself. Otherwise the cash and fuel the drive starts with
    // would be reported as a pickup and a refuel. It also gives the route the first point needed
    // below.
    if (!started) {
      started = true;
      lastPosition = position;
      lastCash = cash;
      lastFuel = fuel;
      lastRespawning = respawning;
      route.push_back({position});
    }

    // The route: a jump (the water respawn, a reset) starts a new piece of line.
    const float moved = Horizontal(position, lastPosition);
    if (moved < kTeleport) {
      totals.distance += moved;
      // Distance grows every frame, but a point is kept only 3 m or more from the last one, so a
      // parked car does not fill the route.
      if (Horizontal(position, route.back().back()) >= 3.0f) route.back().push_back(position);
    } else {
      route.push_back({position});
    }
    totals.topSpeed = std::max(totals.topSpeed, speedKmh);
    const float dt = Time::deltaTime();
    totals.driven += dt;
    // Time while respawning still counts as driven, so the share printed by Summary is of the
    // whole drive.
    if (!respawning && haveMap && OnRoad(position)) totals.onRoad += dt;

    // Only a rise is an event: from 500 to 650 prints "+150". Spending passes silently and just
    // sets the new value to compare with.
    if (cash > lastCash) {
      ++totals.pickups;
      totals.pickupCash += cash - lastCash;
      Add(EventKind::Pickup, position,
          "pickup +" + std::to_string(cash - lastCash) + " $ (cash " + std::to_string(cash) + " $) " +
              Where(position));
    }
    // Reported in the frame where the fuel reaches zero, not again while it stays there.
    if (fuel == 0 && lastFuel > 0) Add(EventKind::OutOfFuel, position, "out of fuel " + Where(position));
    if (fuel > lastFuel) {
      ++totals.refuels;
      Add(EventKind::Refuel, position, "refuelled: " + std::to_string(fuel) + " s of fuel");
    }
    // The flag turning on is the fall, and turning off is the return to land.
    if (respawning && !lastRespawning) {
      ++totals.waterFalls;
      Add(EventKind::Water, position, "fell into the water " + Where(position));
    } else if (!respawning && lastRespawning) {
      Add(EventKind::Respawn, position, "water respawn: back " + Where(position));
    }
    Hear(position);
    WatchTraffic();

    if (Time::time() >= nextLine) {
      // Advances from the time the line was due, not from now, so the lines do not drift apart
      // from their period.
      nextLine += kLinePeriod;
      char line[128];
      std::snprintf(line, sizeof line, "Drive %5.0f s  %3.0f km/h  fuel %3d s  cash %5d $  ", Time::time(),
                    speedKmh, fuel, cash);
      out << line << (controller && !controller->engineRunning() ? "(engine off) " : "") << Where(position)
          << "\n";
      out.flush();
    }
    // Stored last, because the checks above need the values of the frame before.
    lastPosition = position;
    lastCash = cash;
    lastFuel = fuel;
    lastRespawning = respawning;
  }

  void Summary() {
    const Totals& t = totals;
    char line[160];
    out << Format("Summary of %.0f s of driving:\n", t.driven);
    std::snprintf(line, sizeof line, "  distance        %.2f km\n", t.distance / 1000.0);
    out << line;
    std::snprintf(line, sizeof line, "  top speed       %.0f km/h\n", t.topSpeed);
    out << line;
    // The guard avoids dividing by zero when no frame with a car was seen.
    std::snprintf(line, sizeof line, "  on the road     %.0f s (%.0f %%)\n", t.onRoad,
                  t.driven > 0 ? 100.0 * t.onRoad / t.driven : 0.0);
    out << line;
    std::snprintf(line, sizeof line, "  hits            %d (%d on traffic", t.hits, t.trafficHits);
    // The hardest hit is mentioned only if there was one; either way the bracket opened above is
    // closed here.
    out << line << (t.hits > 0 ? Format(", the hardest at %.0f km/h)\n", t.hardestHit) : ")\n");
    std::snprintf(line, sizeof line,
                  "  rejoins         %d (of %d traffic vehicles knocked off their lanes)\n", t.rejoins,
                  t.leftLane);
    out << line;
    std::snprintf(line, sizeof line, "  pickups         %d (+%d $)\n", t.pickups, t.pickupCash);
    out << line;
    std::snprintf(line, sizeof line, "  refuels         %d\n", t.refuels);
    out << line;
    std::snprintf(line, sizeof line, "  water respawns  %d\n", t.waterFalls);
    out << line;
    out.flush();
  }

  std::string Picture() const;
};

std::string DriveReport::Impl::Picture() const {
  if (!haveMap) return "the city map could not be read";
  // Takes in the surfaces, the water and the route, so that a drive beyond the mapped ground still
  // fits in the picture.
  Box2 world;
  for (const Flat& f : surfaces)
    if (f.bounds.valid()) {
      world.Add({f.bounds.x0, 0.0f, f.bounds.z0});
      world.Add({f.bounds.x1, 0.0f, f.bounds.z1});
    }
  for (const CityBox& w : map.water)
    for (const Vector3& c : Corners(w)) world.Add(c);
  for (const auto& line : route)
    for (const Vector3& p : line) world.Add(p);
  if (!world.valid()) return "the city map has no ground";
  constexpr float kMargin = 16.0f;  // [Units: px]
  const float s = kPictureScale;
  const int width = static_cast<int>(std::ceil((world.x1 - world.x0) * s + 2 * kMargin));
  const int height = static_cast<int>(std::ceil((world.z1 - world.z0) * s + 2 * kMargin));
  // North up: +z to the top of the picture, +x to the right.
  auto at = [&](const Vector3& p) {
    // z is flipped because picture rows count downwards: the northern edge, world.z1, lands
    // kMargin pixels from the top.
    return Point{(p.x - world.x0) * s + kMargin, (world.z1 - p.z) * s + kMargin};
  };
  auto outline = [&](const std::vector<Vector3>& points) {
    std::vector<Point> corners;
    corners.reserve(points.size());
    for (const Vector3& p : points) corners.push_back(at(p));
    return corners;
  };

  CityPicture picture(width, height, {46, 52, 44, 255});
  auto fillKind = [&](const char* kind, Color32 colour) {
    for (const Flat& f : surfaces)
      if (f.kind == kind)
        for (const auto& o : f.outlines) picture.FillPolygon(outline(o), colour);
  };
  // The order of these fills is the layering, as a later one paints over an earlier one. Roads
  // must follow the pavement and lawns, or they would be hidden where the outlines overlap.
  fillKind("ground", {92, 96, 84, 255});
  for (const CityBox& w : map.water) picture.FillPolygon(outline(Corners(w)), {44, 92, 158, 255});
  fillKind("pavement", {160, 158, 150, 255});
  fillKind("kerb", {160, 158, 150, 255});
  fillKind("lawn", {78, 124, 64, 255});
  fillKind("quay", {140, 130, 112, 255});
  fillKind("pier", {128, 108, 84, 255});
  fillKind("road", {62, 62, 66, 255});
  fillKind("junction", {72, 72, 76, 255});
  for (const CityBox& b : map.buildings) {
    // What lies below the ground (the pier's pillars) stays out of sight.
    if (b.centre.y + b.size.y * 0.5f < 0.2f) continue;
    std::vector<Point> o = outline(Corners(b));
    picture.FillPolygon(o, {188, 116, 88, 255});
    for (size_t i = 0; i < o.size(); ++i) picture.Line(o[i], o[(i + 1) % o.size()], 1.0f, {120, 70, 52, 255});
  }

  // The route, then the events on it.
  const Color32 routeColour{255, 206, 46, 255};
  // Each stretch is drawn on its own, so no line is drawn across a respawn or another jump.
  for (const auto& line : route) {
    for (size_t i = 0; i + 1 < line.size(); ++i)
      picture.Line(at(line[i]), at(line[i + 1]), 3.0f, routeColour);
    // A stretch of one point has no segment to draw, so it gets a dot.
    if (line.size() == 1) picture.Disc(at(line[0]), 2.0f, routeColour);
  }
  struct Style {
    Color32 fill;
    Color32 ring;
    float radius;
    const char* label;
  };
  // Used for the markers and for the legend, so the two cannot disagree.
  auto style = [](EventKind kind) -> Style {
    switch (kind) {
      case EventKind::Pickup:
        return {{60, 220, 90, 255}, {10, 60, 20, 255}, 5.0f, "cash pickup"};
      case EventKind::Hit:
        return {{235, 40, 40, 255}, {255, 255, 255, 255}, 6.0f, "hit"};
      case EventKind::LeftLane:
        return {{250, 140, 30, 255}, {60, 30, 0, 255}, 4.0f, "vehicle knocked off its lane"};
      case EventKind::Rejoin:
        return {{40, 220, 235, 255}, {0, 50, 60, 255}, 5.0f, "vehicle back on its lane"};
      case EventKind::OutOfFuel:
        return {{120, 60, 200, 255}, {255, 255, 255, 255}, 6.0f, "out of fuel"};
      case EventKind::Refuel:
        return {{230, 70, 210, 255}, {255, 255, 255, 255}, 6.0f, "refuel"};
      case EventKind::Water:
        return {{30, 60, 200, 255}, {255, 255, 255, 255}, 7.0f, "fell into the water"};
      case EventKind::Respawn:
        return {{255, 255, 255, 255}, {30, 60, 200, 255}, 6.0f, "water respawn"};
    }
    return {{255, 255, 255, 255}, {0, 0, 0, 255}, 4.0f, ""};
  };
  auto mark = [&](Point p, const Style& st) {
    // The larger disc goes first; the fill on top leaves a border of 1.5 pixels.
    picture.Disc(p, st.radius + 1.5f, st.ring);
    picture.Disc(p, st.radius, st.fill);
  };
  for (const Event& e : events) mark(at(e.position), style(e.kind));
  const Style start{{255, 255, 255, 255}, {0, 0, 0, 255}, 7.0f, "start"};
  const Style end{{0, 0, 0, 255}, {255, 255, 255, 255}, 7.0f, "end"};
  // Drawn after the events, so start and end stay visible where they coincide with one.
  if (!route.empty()) {
    mark(at(route.front().front()), start);
    mark(at(route.back().back()), end);
  }

  // The legend, in the top right corner (over the sea where the city has one).
  std::vector<Style> legend{start, end, {routeColour, routeColour, 2.0f, "route driven"}};
  // Kept beside the legend at the same index, because the event labels gain a count, as in "hit
  // (3)", which a plain text pointer in Style could not hold.
  std::vector<std::string> legendLabels{start.label, end.label, legend.back().label};
  for (EventKind kind : {EventKind::Pickup, EventKind::Hit, EventKind::LeftLane, EventKind::Rejoin,
                         EventKind::OutOfFuel, EventKind::Refuel, EventKind::Water, EventKind::Respawn}) {
    legend.push_back(style(kind));
    legendLabels.push_back(legend.back().label + std::string(" (") +
                           std::to_string(std::count_if(events.begin(), events.end(),
                                                        [kind](const Event& e) { return e.kind == kind; })) +
                           ")");
  }
  const float dot = 2.0f, rowHeight = 22.0f;
  const std::string title =
      map.name + Format(": %.0f s, ", totals.driven) + Format("%.2f km", totals.distance / 1000.0);
  float panelWidth = CityPicture::TextWidth(title, dot);
  // 30 pixels leave room for the marker in front of a label; the title has none.
  for (const std::string& label : legendLabels)
    panelWidth = std::max(panelWidth, 30.0f + CityPicture::TextWidth(label, dot));
  // Worked back from the right edge. With a width of 1000 and a panel of 300, left is 676, and the
  // background ends at 676 + 300 + 8 = 984, which is kMargin from the edge.
  const float left = static_cast<float>(width) - kMargin - 8.0f - panelWidth, top = kMargin + 8.0f;
  // One row more than the legend, for the title: 11 entries give 12 * 22 + 12 = 276 pixels.
  const float panelHeight = rowHeight * static_cast<float>(legend.size() + 1) + 12.0f;
  picture.FillPolygon({{left - 8, top - 8},
                       {left + panelWidth + 8, top - 8},
                       {left + panelWidth + 8, top + panelHeight},
                       {left - 8, top + panelHeight}},
                      {20, 22, 26, 215});
  picture.Text({left, top}, title, dot, {255, 255, 255, 255});
  for (size_t i = 0; i < legend.size(); ++i) {
    const float y = top + rowHeight * static_cast<float>(i + 1) + 6.0f;
    // Text at 2 pixels a dot is 14 high, so 7 down centres the marker on its row.
    mark({left + 9.0f, y + 7.0f}, legend[i]);
    picture.Text({left + 30.0f, y}, legendLabels[i], dot, {230, 230, 230, 255});
  }
  return picture.WritePng(picturePath);
}

DriveReport::DriveReport(std::ostream& out, std::string picturePath)
    : mImpl(std::make_unique<Impl>(out, std::move(picturePath))) {}

DriveReport::~DriveReport() {
  // The listener goes with the report: nothing of it stays on the car.
  if (CollisionListener* listener = mImpl->listener.get()) Destroy(*listener);
}

void DriveReport::AfterFrame() {
  mImpl->AfterFrame();
}

// The summary is printed first and so survives a failed picture. False means that a picture was
// asked for and could not be made; an empty path counts as success.
bool DriveReport::Finish() {
  mImpl->Summary();
  if (mImpl->picturePath.empty()) return true;
  if (std::string error = mImpl->Picture(); !error.empty()) {
    Log::Error("Could not write the drive report picture " + mImpl->picturePath + ": " + error);
    return false;
  }
  mImpl->out << "Picture of the drive: " << mImpl->picturePath << "\n";
  mImpl->out.flush();
  return true;
}

// Refers to the report's own list, which grows with later frames and ends with the report.
const std::vector<DriveReport::Event>& DriveReport::events() const {
  return mImpl->events;
}
const DriveReport::Totals& DriveReport::totals() const {
  return mImpl->totals;
}
std::string DriveReport::Where(const Vector3& position) const {
  return mImpl->Where(position);
}

}  // namespace pc
