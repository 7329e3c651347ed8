#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessRuntime.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/ParticleSystem.h"
#include "traffic/LaneNetworkBuilder.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/VehicleRefData.h"
#include "traffic_vehicle/AICarHandler.h"

namespace pc::test {

// One straight lane of a fixture network, from `from` to `to` (world, metres).
struct LaneSpec {
  Vector3 from;
  Vector3 to;
  std::vector<JointLaneData> joints;
  bool waitForClear = false;
  bool dontWait = false;
};

struct RoadSpec {
  std::vector<LaneSpec> lanes;
  int intersection = -1;
};

// A headless traffic world on a small hand-made network: a flat road surface
// at y = 0 (layer "Road"), the traffic manager with one test car template,
// five pooled sparks and the player's marker. The player starts far away, so
// spawning never refuses because of it; tests then move it where they need it.
class TrafficTest : public ::testing::Test {
 protected:
  // Far from every lane: everything spawned there is in calculation mode 3.
  static constexpr Vector3 kFarAway{5000.0f, 0.0f, 5000.0f};
  static constexpr float kDt = HeadlessRuntime::kDt;

  TrafficTest() {
    Random::Seed(7);
    TrafficLaneManager::ValidateEveryFrame = true;
    audio = &rt.runtime.AddSystem<AudioSystem>();
  }
  ~TrafficTest() override { TrafficLaneManager::ValidateEveryFrame = false; }

  void TearDown() override {
    if (expectValid) {
      EXPECT_FALSE(rt.log.Contains(LogLevel::Error, "Traffic invariant broken")) << FirstError();
    }
  }

  std::string FirstError() const {
    for (const LogLine& line : rt.log.Lines())
      if (line.level == LogLevel::Error) return line.text;
    return {};
  }

  // The test car: a body with its collider child on "AI", a horn, four wheels,
  // both hazard-light models, VehicleRefData and the vehicle behaviour.
  static Template TestCar() {
    return Template("TestCar", [](SceneObject& root) {
      Scene& s = *root.scene();
      root.SetLayer(std::string_view("AI"));
      SceneObject& collider = s.CreateObject("Collider", &root.node());
      collider.SetLayer(std::string_view("AI"));
      collider.AddComponent<BoxCollider>().SetSize({1.8f, 1.4f, 4.2f});
      Rigidbody& body = root.AddComponent<Rigidbody>();
      body.SetMass(1200.0f);
      AudioSource& horn = root.AddComponent<AudioSource>(AudioClip::Create("Horn", 0.4f));
      horn.playOnAwake = false;
      VehicleRefData& ref = root.AddComponent<VehicleRefData>();
      const Vector3 wheelAt[4] = {
          {-0.8f, -0.4f, 1.3f}, {0.8f, -0.4f, 1.3f}, {-0.8f, -0.4f, -1.3f}, {0.8f, -0.4f, -1.3f}};
      for (int i = 0; i < 4; ++i) {
        SceneObject& wheel = s.CreateObject("Wheel" + std::to_string(i), &root.node());
        wheel.node().SetLocalPosition(wheelAt[i]);
        ref.Wheels.emplace_back(wheel);
      }
      SceneObject& off = s.CreateObject("HazardsOff", &root.node());
      SceneObject& on = s.CreateObject("HazardsOn", &root.node());
      on.node().SetLocalPosition({0.0f, -10000.0f, 0.0f});
      ref.HazardLightsOff = off;
      ref.HazardLightsOn = on;
      root.AddComponent<AICarHandler>();
    });
  }

  static Template Spark() {
    return Template("Spark", [](SceneObject& root) {
      ParticleSystem& p = root.AddComponent<ParticleSystem>();
      p.main.loop = false;
      p.main.duration = 0.2f;
    });
  }

  // A straight lane baked as the map tool would: no control points, its exact
  // length, and all six orientations looking along it.
  static BakedLane Bake(const LaneSpec& shape, int roadId, int laneId) {
    BakedLane lane;
    lane.name = "Lane" + std::to_string(roadId) + "_" + std::to_string(laneId);
    lane.RoadID = roadId;
    lane.CachedPoints = {shape.from, Vector3::zero(), Vector3::zero(), shape.to};
    lane.CachedLength = Vector3::Distance(shape.from, shape.to);
    lane.CachedDir.fill(Quaternion::LookRotation(shape.to - shape.from));
    lane.WaitForClearIntersection = shape.waitForClear;
    lane.DontWaitForThisLane = shape.dontWait;
    lane.JointLanes = shape.joints;
    return lane;
  }

  // Builds and starts the scene; `configure` sets the manager's authored
  // settings before it wakes. Map 0 is active and the player is monitored.
  void Build(const std::vector<RoadSpec>& roads, std::function<void(TrafficLaneManager&)> configure = {},
             bool withRoadSurface = true) {
    rt.Load("Traffic", [&](Scene& s) {
      if (withRoadSurface) {
        SceneObject& ground = s.CreateObject("Road");
        ground.SetLayer(std::string_view("Road"));
        ground.node().SetPosition({0.0f, -0.5f, 0.0f});
        ground.AddComponent<BoxCollider>().SetSize({6000.0f, 1.0f, 6000.0f});
      }
      BakedTrafficMap baked;
      for (size_t r = 0; r < roads.size(); ++r) {
        BakedRoad road;
        road.name = "Road" + std::to_string(r);
        road.IntersectionID = roads[r].intersection;
        for (size_t l = 0; l < roads[r].lanes.size(); ++l)
          road.Lanes.push_back(Bake(roads[r].lanes[l], static_cast<int>(r), static_cast<int>(l)));
        baked.RoadData.push_back(std::move(road));
      }
      SceneObject& network = s.CreateObject("Traffic");
      SceneObject& managerObj = s.CreateObject("TrafficLaneManager");
      manager = &managerObj.AddComponent<TrafficLaneManager>();
      manager->TrafficData.push_back(LaneNetworkBuilder::Build(s, baked, &network.node()));
      manager->MapCount = 1;
      manager->RoadLayer = Layers::GetMask({"Road"});
      manager->PlayerLayer = Layers::GetMask({"Player"});
      manager->AILayer = Layers::GetMask({"AI"});
      VehicleTrafficData car;
      car.VehicleTemplate = TestCar();
      manager->CarTemplates.push_back(car);
      manager->HitParticle = Spark();
      if (configure) configure(*manager);
      player = &s.CreateObject("Player");
      player->node().SetPosition(kFarAway);
    });
    manager->SetActiveMap(0);
    manager->AddMonitoredTransform(&player->node());
    audio->ClearHistory();
  }

  TrafficRoadData& Road(int r) { return manager->ActiveMapTrafficData->RoadData[static_cast<size_t>(r)]; }
  TrafficLaneData& Lane(int r, int l) { return Road(r).Lanes[static_cast<size_t>(l)]; }

  // Spawns one vehicle on road r, lane l (retrying the random progress until the
  // lane takes it) and puts its record at `progress`. Returns its vehicle id.
  int Spawn(int r, int l, float progress) {
    const int before = manager->TotalAIVehicles;
    for (int attempt = 0; attempt < 200 && manager->TotalAIVehicles == before; ++attempt)
      manager->SpawnRandomTrafficVehicle(r, l);
    EXPECT_EQ(manager->TotalAIVehicles, before + 1) << "lane " << r << "/" << l << " took no vehicle";
    Record(before).VehicleProgress = progress;
    return before;
  }

  // The lane record of vehicle `id`, wherever it is.
  AIVehicleLaneData& Record(int id) {
    for (TrafficRoadData& road : manager->ActiveMapTrafficData->RoadData)
      for (TrafficLaneData& lane : road.Lanes)
        for (AIVehicleLaneData& rec : lane.ActiveAIVehicles)
          if (rec.VehicleID == id) return rec;
    ADD_FAILURE() << "vehicle " << id << " has no lane record";
    static AIVehicleLaneData none(-1, 0.0f, 0.0f, 0);
    return none;
  }
  // Road and lane that hold vehicle `id`'s record, as "r/l".
  std::string WhereIs(int id) {
    auto& roads = manager->ActiveMapTrafficData->RoadData;
    for (size_t r = 0; r < roads.size(); ++r)
      for (size_t l = 0; l < roads[r].Lanes.size(); ++l)
        for (const AIVehicleLaneData& rec : roads[r].Lanes[l].ActiveAIVehicles)
          if (rec.VehicleID == id) return std::to_string(r) + "/" + std::to_string(l);
    return "none";
  }
  VehicleTrafficData& Car(int id) { return manager->CarObjects[static_cast<size_t>(id)]; }
  Vector3 CarPosition(int id) { return Car(id).VehicleObj->node().position(); }

  void PlacePlayer(const Vector3& at) { player->node().SetPosition(at); }

  // A seed whose first Random::Value() lies in 0.2..0.8 (written to `p`), so a
  // test can predict the progress a forced spawn attempt draws.
  static uint32_t SeedForMidProgress(float& p) {
    for (uint32_t seed = 1;; ++seed) {
      Random::Seed(seed);
      p = Random::Value();
      if (p > 0.2f && p < 0.8f) return seed;
    }
  }

  // Frames until `done` holds (at most `limit`); returns the frames run, or -1.
  int FramesUntil(const std::function<bool()>& done, int limit = 3000) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return i;
      rt.Frames(1);
    }
    return done() ? limit : -1;
  }

  HeadlessRuntime rt;
  AudioSystem* audio = nullptr;
  TrafficLaneManager* manager = nullptr;
  SceneObject* player = nullptr;
  // Tests that break the records on purpose turn the invariant check off.
  bool expectValid = true;
};

}  // namespace pc::test
