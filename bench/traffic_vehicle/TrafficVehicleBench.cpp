// Off-road traffic: one planning run back to the lane over a 300 m path, and
// the per-tick cost of a vehicle driving itself.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "TrafficVehicleWorld.h"

namespace {

using namespace pc;
using namespace pc::test;
using Clock = std::chrono::steady_clock;

// An L of road 14.4 m wide: 230 m north from the origin, then 130 m east.
// The planner's path from the car to its lane point is about 300 m long.
constexpr float kHalfRoad = 7.2f;
const Vector3 kCarStart{3.0f, 0.7f, 10.0f};
const Vector3 kLanePoint{112.0f, 0.0f, 222.0f};

void AddQuad(NavMeshGeometry& g, float x0, float z0, float x1, float z1) {
  const int base = static_cast<int>(g.vertices.size());
  g.vertices.insert(g.vertices.end(), {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}});
  g.triangles.insert(g.triangles.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

void BuildRoad(Scene& s) {
  AddBox(s, "RoadNorth", "Road", {0.0f, -0.5f, 115.0f}, {kHalfRoad * 2.0f, 1.0f, 230.0f});
  AddBox(s, "RoadEast", "Road", {65.0f, -0.5f, 230.0f - kHalfRoad}, {130.0f, 1.0f, kHalfRoad * 2.0f});
  AddBox(s, "Ground", "Ground", {0.0f, -0.51f, 0.0f}, {1000.0f, 1.0f, 1000.0f});
}

std::shared_ptr<NavMesh> RoadMesh() {
  NavMeshGeometry g;
  AddQuad(g, -kHalfRoad, 0.0f, kHalfRoad, 230.0f);
  AddQuad(g, -kHalfRoad, 230.0f - 2.0f * kHalfRoad, 130.0f, 230.0f);
  return NavMesh::Build(g).mesh;
}

float PathLength(const NavMeshPath& path) {
  float length = 0.0f;
  for (size_t i = 1; i < path.corners.size(); ++i)
    length += Vector3::Distance(path.corners[i - 1], path.corners[i]);
  return length;
}

// One planning run from the car to its lane point, stepped frame by frame as
// in the game: frames per run, and the wall time of those frames.
void BM_PlanningRun300m(benchmark::State& state) {
  TrafficVehicleWorld world(ActionWhenHit::SmartAIDynamicallyRejoin, BuildRoad);
  NavMesh::SetActive(RoadMesh());
  TrafficCar& car = world.AddCar(kCarStart);
  world.rt.Frames(10);
  car.record->LastTargetPosition = kLanePoint;
  long long frames = 0;
  for (auto _ : state) {
    car.handler->GenerateRejoinPath();
    while (car.handler->isPlanning()) {
      world.rt.Frames(1);
      ++frames;
    }
  }
  const RejoinPlanRun& run = car.handler->planRun();
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.counters["path_m"] = PathLength(run.TemporaryPath);
  state.counters["road_points"] = static_cast<double>(run.FinalPaths.size());
  state.counters["waypoints"] = static_cast<double>(car.handler->PathData.GeneratedPath.size());
}
BENCHMARK(BM_PlanningRun300m)->Unit(benchmark::kMillisecond);

// The same world's frame without any planning, to read the run's own share.
void BM_FrameWithoutPlanning(benchmark::State& state) {
  TrafficVehicleWorld world(ActionWhenHit::SmartAIDynamicallyRejoin, BuildRoad);
  NavMesh::SetActive(RoadMesh());
  world.AddCar(kCarStart);
  world.rt.Frames(10);
  for (auto _ : state) world.rt.Frames(1);
}
BENCHMARK(BM_FrameWithoutPlanning)->Unit(benchmark::kMicrosecond);

// Stands in for the traffic manager's ticks and times only the vehicles' own work.
class TimedTicker : public Component {
 public:
  std::vector<TrafficCar*> cars;
  Clock::duration spent{};
  long long vehicleTicks = 0;

  void Update() override {
    const auto t0 = Clock::now();
    for (TrafficCar* c : cars) c->handler->TrafficAIUpdate(Time::deltaTime());
    spent += Clock::now() - t0;
    vehicleTicks += static_cast<long long>(cars.size());
  }
  void FixedUpdate() override {
    const auto t0 = Clock::now();
    for (TrafficCar* c : cars)
      if (!c->record->IsOnRoad) c->handler->TrafficAIPhysicsUpdate(Time::fixedDeltaTime());
    spent += Clock::now() - t0;
  }
};

// Vehicles knocked off the road, driving themselves back along their plans:
// the time of one vehicle's movement tick plus its physics-step wheel update
// (one sphere cast, the follower, the controller and the wheels), without the
// planner's routine and the physics world's own step.
void BM_OffRoadTickPerVehicle(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  TrafficVehicleWorld world(ActionWhenHit::SmartAIDynamicallyRejoin, BuildRoad);
  NavMesh::SetActive(RoadMesh());
  TimedTicker& ticker = world.rt.scene().CreateObject("TimedTicker").AddComponent<TimedTicker>();
  for (int i = 0; i < count; ++i) {
    TrafficCar& car =
        world.AddCar({(i % 2 == 0 ? -12.0f : 12.0f), 0.7f, 10.0f + 8.0f * static_cast<float>(i)});
    car.record->LastTargetPosition = kLanePoint;
    ticker.cars.push_back(&car);
  }
  world.ticker->vehicles.clear();
  world.rt.Frames(10);
  for (TrafficCar* car : ticker.cars) car->handler->DebugBringOffRoad();
  world.rt.Seconds(4.0f);  // past the rejoin delay: every car follows a plan
  ticker.spent = {};
  ticker.vehicleTicks = 0;
  for (auto _ : state) {
    const auto before = ticker.spent;
    world.rt.Frames(1);
    state.SetIterationTime(std::chrono::duration<double>(ticker.spent - before).count());
  }
  state.counters["ns_per_vehicle_tick"] = std::chrono::duration<double, std::nano>(ticker.spent).count() /
                                          static_cast<double>(ticker.vehicleTicks);
}
BENCHMARK(BM_OffRoadTickPerVehicle)->Arg(1)->Arg(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
