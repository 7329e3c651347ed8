// The traffic manager's work per frame: both ticks (the physics-step tick and
// the per-frame tick) for 50, 500 and 5,000 vehicles, each on a grid city sized
// for its fleet, with the player at the centre; and the drive's first frame,
// in which 50 vehicles are spawned.
//
// Goals on the development machine: one frame of 50 vehicles within 0.1 ms,
// of 5,000 within 5 ms, and per vehicle at 5,000 no dearer than 1.5 × at 500.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content/CityContent.h"
#include "content/TrafficEffects.h"
#include "content/TrafficTemplates.h"
#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/systems/EngineSystems.h"
#include "traffic/LaneNetworkBuilder.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {
namespace {

// [Units: m] Block size, lane offsets from the street's centre line, and the
// room left at each junction.
constexpr float kBlock = 100.0f;
constexpr float kLaneOffsets[2] = {5.25f, 1.75f};  // lane 0 at the kerb
constexpr float kJunction = 8.0f;
// [Units: m of lane per vehicle] How full the cities are.
constexpr float kLanePerVehicle = 100.0f;

// An n × n grid of junctions. Every street has two lanes each way; a lane ends
// in the lane of the same index of every street leaving the junction ahead,
// except the one back. Each street's surface is a box on "Road".
struct GridCity {
  int n = 0;
  BakedTrafficMap traffic;
  Vector3 centre;
};

GridCity MakeGrid(int vehicles) {
  GridCity city;
  const float laneLength = kBlock - 2.0f * kJunction;
  int n = 2;
  while (2.0f * n * (n - 1) * 4.0f * laneLength < vehicles * kLanePerVehicle) ++n;
  city.n = n;
  city.centre = {(n - 1) * kBlock * 0.5f, 0.0f, (n - 1) * kBlock * 0.5f};

  auto node = [&](int i, int j) { return Vector3{i * kBlock, 0.0f, j * kBlock}; };
  struct Street {
    int fromI, fromJ, toI, toJ;
  };
  std::vector<Street> streets;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (i + 1 < n) streets.push_back({i, j, i + 1, j}), streets.push_back({i + 1, j, i, j});
      if (j + 1 < n) streets.push_back({i, j, i, j + 1}), streets.push_back({i, j + 1, i, j});
    }
  for (size_t r = 0; r < streets.size(); ++r) {
    const Street& s = streets[r];
    const Vector3 a = node(s.fromI, s.fromJ);
    const Vector3 b = node(s.toI, s.toJ);
    const Vector3 dir = (b - a).normalized();
    const Vector3 right{dir.z, 0.0f, -dir.x};
    BakedRoad road;
    road.name = "Street" + std::to_string(r);
    for (int l = 0; l < 2; ++l) {
      BakedLane lane;
      lane.name = road.name + "Lane" + std::to_string(l);
      lane.RoadID = static_cast<int32_t>(r);
      const Vector3 from = a + dir * kJunction + right * kLaneOffsets[l];
      const Vector3 to = b - dir * kJunction + right * kLaneOffsets[l];
      lane.CachedPoints = {from, Vector3::zero(), Vector3::zero(), to};
      lane.CachedLength = Vector3::Distance(from, to);
      lane.CachedDir.fill(Quaternion::LookRotation(dir));
      for (size_t next = 0; next < streets.size(); ++next) {
        const Street& t = streets[next];
        if (t.fromI == s.toI && t.fromJ == s.toJ && !(t.toI == s.fromI && t.toJ == s.fromJ))
          lane.JointLanes.emplace_back(static_cast<int32_t>(next), l);
      }
      road.Lanes.push_back(lane);
    }
    city.traffic.RoadData.push_back(std::move(road));
  }
  return city;
}

void BuildStreets(Scene& scene, const GridCity& city) {
  const float extent = (city.n - 1) * kBlock;
  for (int i = 0; i < city.n; ++i) {
    const float at = i * kBlock;
    for (bool alongZ : {true, false}) {
      SceneObject& street = scene.CreateObject("Surface");
      street.SetLayer(std::string_view("Road"));
      street.node().SetPosition(alongZ ? Vector3{at, -0.5f, extent * 0.5f}
                                       : Vector3{extent * 0.5f, -0.5f, at});
      const Vector3 size =
          alongZ ? Vector3{16.0f, 1.0f, extent + 16.0f} : Vector3{extent + 16.0f, 1.0f, 16.0f};
      street.AddComponent<BoxCollider>().SetSize(size);
    }
  }
}

// A headless runtime with the grid city, the manager with the game's five
// vehicle kinds and effects, and the player at the centre.
struct TrafficWorld {
  explicit TrafficWorld(int vehicles) : city(MakeGrid(vehicles)) {
    Log::SetConsoleEnabled(false);
    Random::Seed(1);
    AddEngineSystems(runtime);
    runtime.scenes().Register("Bench", [this](Scene& scene) {
      BuildStreets(scene, city);
      SceneObject& network = scene.CreateObject("Traffic");
      manager = &scene.CreateObject("TrafficLaneManager").AddComponent<TrafficLaneManager>();
      manager->TrafficData.push_back(LaneNetworkBuilder::Build(scene, city.traffic, &network.node()));
      manager->MapCount = 1;
      TrafficTemplates::ApplyTo(*manager);
      TrafficEffects::ApplyTo(*manager);
      player = &scene.CreateObject("Player");
      player->node().SetPosition(city.centre + Vector3{0.0f, 0.5f, 0.0f});
    });
    runtime.scenes().LoadSceneImmediate("Bench");
    manager->SetActiveMap(0);
    manager->AddMonitoredTransform(&player->node());
  }
  ~TrafficWorld() { Log::SetConsoleEnabled(true); }

  // The driving scene's start-up: attempts until the fleet is complete.
  void Fill(int vehicles) {
    for (int attempt = 0; attempt < vehicles * 200 && manager->TotalAIVehicles < vehicles; ++attempt)
      manager->SpawnRandomTrafficVehicle(-1, -1);
  }

  GridCity city;
  Runtime runtime;
  TrafficLaneManager* manager = nullptr;
  SceneObject* player = nullptr;
};

// Both ticks of one frame, called as the engine calls them (one physics step,
// then the frame), without the rest of the engine's frame.
void BM_TrafficFrame(benchmark::State& state) {
  const int vehicles = static_cast<int>(state.range(0));
  TrafficWorld world(vehicles);
  world.Fill(vehicles);
  // Settle the modes and let the fleet spread out.
  world.runtime.RunFrames(250, 0.02f);
  for (auto _ : state) {
    world.manager->FixedUpdate();
    world.manager->Update();
  }
  const TrafficLaneManager& m = *world.manager;
  state.counters["vehicles"] = m.TotalAIVehicles;
  state.counters["mode0"] = m.CalcMode0Count;
  state.counters["mode1"] = m.CalcMode1Count;
  state.counters["mode2"] = m.CalcMode2Count;
  state.counters["mode3"] = m.CalcMode3Count;
  state.counters["rays"] = m.RaycastsThisFrame;
  state.counters["per_vehicle_ns"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * m.TotalAIVehicles,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * m.TotalAIVehicles);
}
BENCHMARK(BM_TrafficFrame)->Arg(50)->Arg(500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same in the game's own city (assets/city.json, built for a fleet of 50):
// its road meshes are what the ray casts hit. The player crosses the city at
// 13 m/s from its start, back and forth along x, so vehicles keep entering and
// leaving the near modes around it.
void BM_TrafficFrameInTheCity(benchmark::State& state) {
  Log::SetConsoleEnabled(false);
  MapLoadResult loaded = LoadCityMap();
  if (!loaded.ok) {
    state.SkipWithError(loaded.error.c_str());
    return;
  }
  Random::Seed(1);
  Runtime runtime;
  AddEngineSystems(runtime);
  TrafficLaneManager* manager = nullptr;
  SceneObject* player = nullptr;
  runtime.scenes().Register("City", [&](Scene& scene) {
    CityObjects city = BuildCity(scene, loaded.map);
    manager = &scene.CreateObject("TrafficLaneManager").AddComponent<TrafficLaneManager>();
    manager->TrafficData = {city.traffic};
    TrafficTemplates::ApplyTo(*manager);
    TrafficEffects::ApplyTo(*manager);
    player = &scene.CreateObject("Player");
    player->node().SetPosition(city.playerStart);
  });
  runtime.scenes().LoadSceneImmediate("City");
  manager->SetActiveMap(0);
  manager->AddMonitoredTransform(&player->node());
  for (int attempt = 0; attempt < 5000 && manager->TotalAIVehicles < 50; ++attempt)
    manager->SpawnRandomTrafficVehicle(-1, -1);
  float west = 1e30f;
  float east = -1e30f;
  for (const TrafficRoadData& road : manager->ActiveMapTrafficData->RoadData)
    for (const TrafficLaneData& lane : road.Lanes) {
      west = std::min(west, lane.Bezier->GetPoint(0).x);
      east = std::max(east, lane.Bezier->GetPoint(0).x);
    }
  const Vector3 start = player->node().position();
  float x = start.x;
  float step = 13.0f * 0.02f;
  auto drive = [&] {
    if (x + step > east || x + step < west) step = -step;
    x += step;
    player->node().SetPosition({x, start.y, start.z});
  };
  for (int i = 0; i < 250; ++i) {
    drive();
    runtime.Step(0.02f);
  }
  int64_t rays = 0;
  for (auto _ : state) {
    drive();
    manager->FixedUpdate();
    manager->Update();
    rays += manager->RaycastsThisFrame;
  }
  state.counters["rays_per_frame"] = static_cast<double>(rays) / static_cast<double>(state.iterations());
  state.counters["vehicles"] = manager->TotalAIVehicles;
  state.counters["mode0"] = manager->CalcMode0Count;
  state.counters["mode1"] = manager->CalcMode1Count;
  state.counters["mode2"] = manager->CalcMode2Count;
  state.counters["mode3"] = manager->CalcMode3Count;
  Log::SetConsoleEnabled(true);
}
BENCHMARK(BM_TrafficFrameInTheCity)->Unit(benchmark::kMicrosecond);

// The whole engine frame with the traffic in it, for scale: physics (the
// kinematic bodies moved), rendering's visibility pass and the rest.
void BM_EngineFrameWithTraffic(benchmark::State& state) {
  const int vehicles = static_cast<int>(state.range(0));
  TrafficWorld world(vehicles);
  world.Fill(vehicles);
  world.runtime.RunFrames(250, 0.02f);
  for (auto _ : state) world.runtime.Step(0.02f);
  state.counters["vehicles"] = world.manager->TotalAIVehicles;
}
BENCHMARK(BM_EngineFrameWithTraffic)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The drive's first frame: 50 spawn attempts' worth of vehicles created (each
// from a template, bound, given its mode and placed), then the frame itself.
void BM_FirstFrameWith50Spawns(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto world = std::make_unique<TrafficWorld>(50);
      state.ResumeTiming();
      world->Fill(50);
      world->runtime.Step(0.02f);
      state.PauseTiming();
      state.counters["vehicles"] = world->manager->TotalAIVehicles;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstFrameWith50Spawns)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace pc
