// City-sized physics: casts against a 1 km x 1 km road grid with box buildings,
// and one physics step with the traffic the game runs near the player.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/systems/EngineSystems.h"

namespace pc {
namespace {

constexpr int kRoadLayer = 8;
constexpr int kBuildingLayer = 13;
constexpr float kCitySize = 1000.0f;  // [m]
constexpr int kRoadCells = 100;       // 10 m road quads per side
constexpr int kBlocks = 40;           // 40 x 40 buildings, 25 m apart

// The whole city: one road mesh of 20,000 triangles and 1,600 buildings.
void BuildCity(Scene& s) {
  std::vector<Vector3> vertices;
  std::vector<int> triangles;
  float cell = kCitySize / kRoadCells;
  for (int z = 0; z <= kRoadCells; ++z)
    for (int x = 0; x <= kRoadCells; ++x)
      vertices.push_back({x * cell - kCitySize * 0.5f, 0.0f, z * cell - kCitySize * 0.5f});
  for (int z = 0; z < kRoadCells; ++z)
    for (int x = 0; x < kRoadCells; ++x) {
      int a = z * (kRoadCells + 1) + x, b = a + 1, c = a + kRoadCells + 1, d = c + 1;
      triangles.insert(triangles.end(), {a, c, d, a, d, b});
    }
  SceneObject& road = s.CreateObject("Roads");
  road.SetLayer(kRoadLayer);
  road.AddComponent<MeshCollider>().SetMesh(std::move(vertices), std::move(triangles));

  std::mt19937 rng(7);
  std::uniform_real_distribution<float> height(10.0f, 60.0f);
  float spacing = kCitySize / kBlocks;
  for (int z = 0; z < kBlocks; ++z)
    for (int x = 0; x < kBlocks; ++x) {
      SceneObject& b = s.CreateObject("Building");
      float h = height(rng);
      b.SetLayer(kBuildingLayer);
      b.node().SetPosition(
          {(x + 0.5f) * spacing - kCitySize * 0.5f, h * 0.5f, (z + 0.5f) * spacing - kCitySize * 0.5f});
      b.AddComponent<BoxCollider>().SetSize({15.0f, h, 15.0f});
    }
}

// A car like the traffic templates: body, hull box and four wheels.
Rigidbody& BuildCar(Scene& s, const Vector3& position, bool kinematic, bool wheelsOn) {
  SceneObject& root = s.CreateObject("Car");
  root.SetLayer(10);
  root.node().SetPosition(position);
  BoxCollider& hull = root.AddComponent<BoxCollider>();
  hull.SetCenter({0, 0.6f, 0});
  hull.SetSize({1.8f, 1.0f, 4.2f});
  const Vector3 places[4] = {
      {-0.8f, 0.3f, 1.3f}, {0.8f, 0.3f, 1.3f}, {-0.8f, 0.3f, -1.3f}, {0.8f, 0.3f, -1.3f}};
  for (const Vector3& p : places) {
    SceneObject& w = s.CreateObject("Wheel", &root.node());
    w.node().SetLocalPosition(p);
    WheelCollider& wheel = w.AddComponent<WheelCollider>();
    wheel.SetRadius(0.35f);
    wheel.SetSuspensionDistance(0.3f);
    wheel.SetEnabled(wheelsOn);
  }
  Rigidbody& rb = root.AddComponent<Rigidbody>();
  rb.SetMass(1500.0f);
  rb.SetKinematic(kinematic);
  rb.SetUseGravity(!kinematic);
  return rb;
}

struct City {
  City() {
    Log::SetConsoleEnabled(false);
    runtime = std::make_unique<Runtime>();
    AddEngineSystems(*runtime);
    runtime->scenes().Register("City", BuildCity);
    runtime->scenes().LoadSceneImmediate("City");
    runtime->RunFrames(5, 0.02f);
  }
  Scene& scene() { return *runtime->scenes().activeScene(); }
  std::unique_ptr<Runtime> runtime;
};

// Points on the streets between the buildings, 1 m above the road, where traffic drives.
std::vector<Vector3> StreetPoints(int n, std::mt19937& rng) {
  std::uniform_real_distribution<float> along(-kCitySize * 0.45f, kCitySize * 0.45f);
  std::uniform_real_distribution<float> across(-3.0f, 3.0f);
  std::uniform_int_distribution<int> street(1, kBlocks - 1);
  float spacing = kCitySize / kBlocks;
  std::vector<Vector3> out;
  for (int i = 0; i < n; ++i) {
    float middle = street(rng) * spacing - kCitySize * 0.5f + across(rng);
    out.push_back(i % 2 ? Vector3(middle, 1.0f, along(rng)) : Vector3(along(rng), 1.0f, middle));
  }
  return out;
}

std::vector<Vector3> Headings(int n, std::mt19937& rng) {
  std::uniform_real_distribution<float> angle(0.0f, 360.0f);
  std::vector<Vector3> out;
  for (int i = 0; i < n; ++i) out.push_back(Quaternion::Euler(0, angle(rng), 0) * Vector3::forward());
  return out;
}

// 1,000 casts per iteration: half the road rays of the traffic (10 m up, 30 m down,
// road layer only), half 50 m horizontal rays against buildings.
void BM_Raycast1000(benchmark::State& state) {
  City city;
  std::mt19937 rng(1);
  std::vector<Vector3> points = StreetPoints(1000, rng);
  std::vector<Vector3> dirs = Headings(1000, rng);
  uint32_t road = Layers::Bit(kRoadLayer), buildings = Layers::Bit(kBuildingLayer);
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    RaycastHit hit;
    for (int i = 0; i < 1000; ++i) {
      bool h = (i & 1) ? Physics::Raycast(points[i] + Vector3(0, 10, 0), Vector3::down(), hit, 30.0f, road)
                       : Physics::Raycast(points[i], dirs[i], hit, 50.0f, buildings);
      hits += h;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Raycast1000)->Unit(benchmark::kMicrosecond);

// 1,000 obstacle sphere casts (1 m radius, 15 m, every layer but the road).
void BM_SphereCast1000(benchmark::State& state) {
  City city;
  std::mt19937 rng(2);
  std::vector<Vector3> points = StreetPoints(1000, rng);
  std::vector<Vector3> dirs = Headings(1000, rng);
  uint32_t mask = ~Layers::Bit(kRoadLayer);
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    RaycastHit hit;
    for (int i = 0; i < 1000; ++i) hits += Physics::SphereCast(points[i], 1.0f, dirs[i], hit, 15.0f, mask);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SphereCast1000)->Unit(benchmark::kMicrosecond);

// One physics step with 50 kinematic traffic cars placed along their lanes every
// step and 10 dynamic cars driving on their wheels. Arg: kinematic cars' wheels
// on (1) or off (0, as the traffic runs them).
void BM_StepTraffic(benchmark::State& state) {
  City city;
  bool kinematicWheels = state.range(0) != 0;
  std::vector<Rigidbody*> kinematic, dynamic;
  std::vector<Vector3> lanes;
  float spacing = kCitySize / kBlocks;
  for (int i = 0; i < 50; ++i) {
    // Cars on the streets between the buildings, 12 m apart.
    Vector3 p{-kCitySize * 0.5f + spacing * (1 + i / 10), 0.0f, -100.0f + 12.0f * (i % 10)};
    lanes.push_back(p);
    kinematic.push_back(&BuildCar(city.scene(), p, true, kinematicWheels));
  }
  std::vector<std::vector<WheelCollider*>> wheels;
  std::vector<float> streets;
  for (int i = 0; i < 10; ++i) {
    // Each on its own street, so they meet only the city.
    streets.push_back(-kCitySize * 0.5f + spacing * static_cast<float>(7 + i));
    Rigidbody& car = BuildCar(city.scene(), {streets.back(), 0.7f, -100.0f}, false, true);
    dynamic.push_back(&car);
    wheels.push_back(car.owner().GetComponentsInChildren<WheelCollider>());
  }
  PhysicsWorld& world = PhysicsWorld::Ensure();
  city.runtime->RunFrames(25, 0.02f);  // settle
  double meanSpeed = 0.0;
  int samples = 0;
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.02f;
    for (size_t i = 0; i < kinematic.size(); ++i)
      kinematic[i]->node().SetPosition(lanes[i] + Vector3(0, 0, 8.0f * t));  // 8 m/s along the lane
    // The dynamic cars drive along their street at up to 10 m/s, steering back to
    // its middle as they weave; at its end they are put back to its start.
    for (size_t i = 0; i < dynamic.size(); ++i) {
      Vector3 p = dynamic[i]->position();
      Vector3 v = dynamic[i]->velocity();
      if (p.z > 300.0f) dynamic[i]->node().SetPosition({p.x, p.y, -200.0f});
      float speed = Vector3::Dot(v, dynamic[i]->node().forward());
      float throttle = Mathf::Clamp(10.0f - speed, -1.0f, 1.0f);
      float drift = v.x / std::max(std::fabs(v.z), 1.0f);
      float steer =
          Mathf::Clamp(2.0f * (streets[i] - p.x) - 40.0f * drift + 2.0f * std::sin(t), -10.0f, 10.0f);
      for (size_t w = 0; w < wheels[i].size(); ++w) {
        wheels[i][w]->SetMotorTorque(500.0f * throttle);
        if (w < 2) wheels[i][w]->SetSteerAngle(steer);
      }
    }
    world.OnFixedStep(0.02f);
    for (Rigidbody* car : dynamic) meanSpeed += car->velocity().magnitude();
    ++samples;
  }
  state.counters["dynamic_mean_speed"] =
      meanSpeed / static_cast<double>(std::max(samples, 1) * dynamic.size());
  state.counters["bodies"] = world.rigidbodyCount();
  state.counters["wheels"] = world.wheelCount();
  float lowest = 1e9f, wander = 0.0f;
  for (size_t i = 0; i < dynamic.size(); ++i) {
    lowest = std::min(lowest, dynamic[i]->position().y);
    wander = std::max(wander, std::fabs(dynamic[i]->position().x - streets[i]));
  }
  state.counters["dynamic_lowest_y"] = lowest;
  state.counters["dynamic_off_centre"] = wander;
}
BENCHMARK(BM_StepTraffic)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pc
