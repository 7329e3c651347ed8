// Traffic vehicles under the real traffic manager on a small loop of road:
// rammed by a player body, knocked off their lanes and brought back, by their
// own drive or by the manager once the player is far.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TrafficVehicleWorld.h"
#include "traffic/BakedTrafficMap.h"
#include "traffic/LaneBezierHandler.h"
#include "traffic/LaneNetworkBuilder.h"

namespace pc::test {
namespace {

// A rectangle of one-lane roads driven anticlockwise seen from above:
// north along x = 0, east along z = 300, south along x = 120, west along z = 0.
// Each road is 14.4 m wide (a 12 m mesh); the ground around lies a hair lower.
const Vector3 kCorners[4] = {{0, 0, 0}, {0, 0, 300}, {120, 0, 300}, {120, 0, 0}};
constexpr float kHalfRoad = 7.2f;
const Vector3 kFarAway{3000.0f, 0.5f, 3000.0f};

void AddQuad(NavMeshGeometry& g, float x0, float z0, float x1, float z1) {
  const int base = static_cast<int>(g.vertices.size());
  g.vertices.insert(g.vertices.end(), {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}});
  g.triangles.insert(g.triangles.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

// Pushes its body along at a set velocity until it has hit something.
class Rammer : public Component {
 public:
  Vector3 velocity;
  bool driving = false;
  bool hit = false;
  void FixedUpdate() override {
    if (driving) GetComponent<Rigidbody>()->SetVelocity(velocity);
  }
  void OnCollisionEnter(const Collision& c) override {
    if (driving && c.other().layer() == Layers::NameToLayer("AI")) {
      driving = false;
      hit = true;
    }
  }
};

class LoopWorld {
 public:
  explicit LoopWorld(ActionWhenHit action, int vehicles) {
    Random::Seed(11);
    TrafficLaneManager::ValidateEveryFrame = true;
    rt.runtime.AddSystem<AudioSystem>();
    rt.Load("Loop", [&](Scene& s) {
      AddBox(s, "Ground", "Ground", {0.0f, -0.52f, 0.0f}, {8000.0f, 1.0f, 8000.0f});
      NavMeshGeometry g;
      BakedTrafficMap baked;
      for (int r = 0; r < 4; ++r) {
        const Vector3 a = kCorners[r], b = kCorners[(r + 1) % 4];
        const Vector3 lo = Vector3::Min(a, b) - Vector3(kHalfRoad, 0, kHalfRoad);
        const Vector3 hi = Vector3::Max(a, b) + Vector3(kHalfRoad, 0, kHalfRoad);
        AddBox(s, ("Road" + std::to_string(r)).c_str(), "Road",
               {(lo.x + hi.x) * 0.5f, -0.5f, (lo.z + hi.z) * 0.5f}, {hi.x - lo.x, 1.0f, hi.z - lo.z});
        AddQuad(g, lo.x, lo.z, hi.x, hi.z);
        BakedLane lane;
        lane.name = "Lane" + std::to_string(r);
        lane.RoadID = r;
        lane.CachedPoints = {a, Vector3::zero(), Vector3::zero(), b};
        lane.CachedLength = Vector3::Distance(a, b);
        lane.CachedDir.fill(Quaternion::LookRotation(b - a));
        lane.JointLanes = {JointLaneData((r + 1) % 4, 0)};
        BakedRoad road;
        road.name = "Road" + std::to_string(r);
        road.Lanes.push_back(lane);
        baked.RoadData.push_back(road);
      }
      SceneObject& network = s.CreateObject("Traffic");
      manager = &s.CreateObject("TrafficLaneManager").AddComponent<TrafficLaneManager>();
      manager->TrafficData.push_back(LaneNetworkBuilder::Build(s, baked, &network.node()));
      manager->MapCount = 1;
      manager->TrafficActionWhenHit = action;
      manager->RoadLayer = Layers::GetMask({"Road"});
      manager->PlayerLayer = Layers::GetMask({"Player"});
      manager->AILayer = Layers::GetMask({"AI"});
      manager->ObstacleLayer = Layers::GetMask({"Obstacle"});
      TrafficEffects::ApplyTo(*manager);
      VehicleTrafficData templ;
      templ.VehicleTemplate = TrafficCarTemplate();
      manager->CarTemplates.push_back(templ);

      player = &AddBox(s, "Player", "Player", kFarAway, {1.8f, 1.2f, 4.0f});
      playerBody = &player->AddComponent<Rigidbody>();
      playerBody->SetMass(1400.0f);
      rammer = &player->AddComponent<Rammer>();
      mesh = NavMesh::Build(g).mesh;
    });
    NavMesh::SetActive(mesh);
    manager->SetActiveMap(0);
    manager->AddMonitoredTransform(&player->node());
    for (int attempt = 0; attempt < 500 && manager->TotalAIVehicles < vehicles; ++attempt)
      manager->SpawnRandomTrafficVehicle(Random::Range(0, 4), 0);
    rt.Frames(5);
  }
  ~LoopWorld() {
    TrafficLaneManager::ValidateEveryFrame = false;
    NavMesh::SetActive(nullptr);
  }

  VehicleTrafficData& Car(int id) { return manager->CarObjects[static_cast<size_t>(id)]; }
  AICarHandler& Handler(int id) { return static_cast<AICarHandler&>(*Car(id).CarHandler); }
  Vector3 At(int id) { return Car(id).VehicleObj->node().position(); }

  // Where vehicle `id`'s lane record says it is.
  Vector3 LanePoint(int id) {
    for (TrafficRoadData& road : manager->ActiveMapTrafficData->RoadData)
      for (TrafficLaneData& lane : road.Lanes)
        for (const AIVehicleLaneData& rec : lane.ActiveAIVehicles)
          if (rec.VehicleID == id) return lane.Bezier->GetPosition(rec.VehicleProgress, true);
    ADD_FAILURE() << "vehicle " << id << " has no lane record";
    return {};
  }

  // Parks the player beside the loop (inside the rectangle), at rest.
  void ParkPlayer(const Vector3& at) {
    rammer->driving = false;
    playerBody->SetVelocity(Vector3::zero());
    playerBody->SetAngularVelocity(Vector3::zero());
    player->node().SetPositionAndRotation(at, Quaternion::identity());
  }

  // Lines the player up behind vehicle `id` on its lane and drives it in at
  // `closing` m/s faster than the lane's cruising speed. True once it hit.
  bool Ram(int id, float closing) {
    const Vector3 at = At(id);
    const Vector3 forward = Car(id).VehicleObj->node().forward();
    player->node().SetPositionAndRotation(at - forward * 9.0f + Vector3(0.0f, 0.7f, 0.0f),
                                          Quaternion::LookRotation(forward));
    rammer->velocity = forward * (15.0f + closing);
    rammer->hit = false;
    rammer->driving = true;
    for (int i = 0; i < 100 && !rammer->hit; ++i) rt.Frames(1);
    rammer->driving = false;
    return rammer->hit;
  }

  HeadlessRuntime rt;
  TrafficLaneManager* manager = nullptr;
  SceneObject* player = nullptr;
  Rigidbody* playerBody = nullptr;
  Rammer* rammer = nullptr;
  std::shared_ptr<NavMesh> mesh;
};

// A vehicle near the player on its rails and intact, or -1.
int NearVehicle(LoopWorld& w, const Vector3& from, float within, const std::vector<int>& skip) {
  for (int id = 0; id < w.manager->TotalAIVehicles; ++id) {
    if (std::find(skip.begin(), skip.end(), id) != skip.end()) continue;
    if (!w.Car(id).IsOnRoad || w.Handler(id).IsDestroyed) continue;
    if (Vector3::Distance(w.At(id), from) < within) return id;
  }
  return -1;
}

TEST(ManagedTraffic, WithStopBecomePhysicalARammedVehicleStaysABodyUntilThePlayerIsFar) {
  LoopWorld w(ActionWhenHit::StopBecomePhysical, 6);
  ASSERT_EQ(w.manager->TotalAIVehicles, 6);
  // The player waits on the north road until a vehicle comes by.
  w.ParkPlayer({20.0f, 0.7f, 150.0f});
  int id = -1;
  for (int i = 0; i < 3000 && id < 0; ++i) {
    w.rt.Frames(1);
    id = NearVehicle(w, {0.0f, 0.0f, 150.0f}, 40.0f, {});
  }
  ASSERT_GE(id, 0);
  ASSERT_TRUE(w.Ram(id, 20.0f));
  w.ParkPlayer({30.0f, 0.7f, 150.0f});
  EXPECT_FALSE(w.Car(id).IsOnRoad);
  EXPECT_LT(w.Handler(id).VehicleHealth, 1.0f);
  EXPECT_TRUE(w.Handler(id).IsHazardsActive);

  // The player stays near: the vehicle is left to physics (it rolls on unbraked
  // from its lane speed) and its record waits where the crash happened.
  const Vector3 recordAt = w.LanePoint(id);
  w.rt.Seconds(8.0f);
  EXPECT_FALSE(w.Car(id).IsOnRoad);
  EXPECT_FALSE(w.Car(id).VehicleRigidbody->isKinematic());
  EXPECT_LT(Vector3::Distance(w.LanePoint(id), recordAt), 1e-3f);
  EXPECT_GT(Vector3::Distance(w.At(id), recordAt), 5.0f);

  // Far away: reset onto its lane, intact; placed there when the player comes back.
  w.ParkPlayer(kFarAway);
  w.rt.Seconds(6.0f);  // the distance check of a vehicle off its rails comes every 3 to 5 s
  EXPECT_TRUE(w.Car(id).IsOnRoad);
  EXPECT_FLOAT_EQ(w.Handler(id).VehicleHealth, 1.0f);
  EXPECT_FALSE(w.Handler(id).IsHazardsActive);
  EXPECT_TRUE(w.Car(id).VehicleRigidbody->isKinematic());
  w.ParkPlayer({20.0f, 0.7f, 150.0f});
  w.rt.Seconds(1.0f);
  EXPECT_LT(Vector3::Distance(w.At(id), w.LanePoint(id)), 0.5f);
  EXPECT_FALSE(w.rt.log.Contains(LogLevel::Error, "Traffic invariant broken"));
}

TEST(ManagedTraffic, WithSmartRejoinRammedVehiclesComeBackUnderTheManager) {
  LoopWorld w(ActionWhenHit::SmartAIDynamicallyRejoin, 8);
  ASSERT_EQ(w.manager->TotalAIVehicles, 8);
  const Vector3 watch{0.0f, 0.0f, 150.0f};
  w.ParkPlayer({20.0f, 0.7f, 150.0f});
  std::vector<int> rammed;
  std::vector<double> knockedAt;
  for (int i = 0; i < 8000 && rammed.size() < 4; ++i) {
    w.rt.Frames(1);
    const int id = NearVehicle(w, watch, 40.0f, rammed);
    if (id < 0) continue;
    if (!w.Ram(id, 18.0f)) continue;
    w.ParkPlayer({20.0f, 0.7f, 150.0f});
    if (w.Car(id).IsOnRoad) continue;
    rammed.push_back(id);
    knockedAt.push_back(Time::time());
  }
  ASSERT_EQ(rammed.size(), 4u);

  // While the player stays near they drive themselves after their lane points,
  // which ride on along the loop, re-planning until they catch up and hand
  // themselves back.
  w.rt.Seconds(20.0f);
  for (int id : rammed) {
    SCOPED_TRACE(id);
    const bool droveBack = w.Handler(id).handBacks() > 0 && w.Car(id).IsOnRoad;
    EXPECT_TRUE(droveBack || w.Handler(id).plansPublished() >= 5);
    EXPECT_FALSE(w.Car(id).VehicleRigidbody->isKinematic() && !w.Car(id).IsOnRoad);
  }
  // Then the player leaves: whatever has not come back by its own drive is reclaimed.
  w.ParkPlayer(kFarAway);
  w.rt.Seconds(5.0f);
  w.ParkPlayer({20.0f, 0.7f, 150.0f});
  w.rt.Seconds(1.0f);
  for (int id : rammed) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(w.Car(id).IsOnRoad);
    EXPECT_TRUE(w.Car(id).VehicleRigidbody->isKinematic());
    // Those in range again are placed on their lane (far ones stay parked out of sight).
    if (Vector3::Distance(w.At(id), watch) < 150.0f) {
      EXPECT_LT(Vector3::Distance(w.At(id), w.LanePoint(id)), 0.5f);
    }
  }
  EXPECT_FALSE(w.rt.log.Contains(LogLevel::Error, "Traffic invariant broken"));
}

}  // namespace
}  // namespace pc::test
