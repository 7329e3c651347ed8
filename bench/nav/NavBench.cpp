/*
 * Times building a navigation mesh of a synthetic street grid, loading it back from a cache
 * folder, and three queries on it: nearest point, nearest edge and path. The build and cache
 * benchmarks start from the geometry in City(), while the queries share the one mesh in
 * CityMesh(); both are function-local statics, made on first use and kept for the process. Query
 * inputs are drawn from fixed seeds before the timed loop, which then cycles through them, so
 * random number generation stays out of the measured time.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/nav/NavMesh.h"

namespace {

namespace fs = std::filesystem;
using pc::NavMesh;
using pc::NavMeshGeometry;
using pc::Vector3;

// A 1 km x 1 km city: 11 streets each way, 100 m apart, 10 m wide, laid as
// 10 m quads the way the map tool bakes road pieces (the crossings overlap).
constexpr float kHalfCity = 500.0f;
constexpr float kBlock = 100.0f;
constexpr float kHalfRoad = 5.0f;
constexpr float kPiece = 10.0f;

// Indices are offset by the vertex count read before the insert, so quads can be appended in any
// order. The winding makes both triangles face up (+y): for a quad from 0 to 10 in x and z, the
// first runs (0,0), (10,10), (10,0).
void AddQuad(NavMeshGeometry& g, float x0, float z0, float x1, float z1) {
  const int base = static_cast<int>(g.vertices.size());
  g.vertices.insert(g.vertices.end(), {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}});
  g.triangles.insert(g.triangles.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

const NavMeshGeometry& City() {
  static const NavMeshGeometry city = [] {
    NavMeshGeometry g;
    // Pieces start half a road before the first street, so at a crossing both streets lay the same
    // square, such as -505 to -495 in x and z. Each street gets 101 pieces: 11 x 101 x 2 quads, or
    // 4,444 triangles.
    for (float street = -kHalfCity; street <= kHalfCity; street += kBlock)
      for (float along = -kHalfCity - kHalfRoad; along < kHalfCity + kHalfRoad; along += kPiece) {
        const float end = std::min(along + kPiece, kHalfCity + kHalfRoad);
        AddQuad(g, street - kHalfRoad, along, street + kHalfRoad, end);  // north-south street
        AddQuad(g, along, street - kHalfRoad, end, street + kHalfRoad);  // east-west street
      }
    return g;
  }();
  return city;
}

const NavMesh& CityMesh() {
  static const std::shared_ptr<NavMesh> mesh = [] {
    pc::Log::SetConsoleEnabled(false);
    pc::NavMeshBuildResult built = NavMesh::Build(City());
    // Throwing leaves the static uninitialised, so a later call tries the build again.
    if (!built.ok()) throw std::runtime_error(built.error);
    return built.mesh;
  }();
  return *mesh;
}

// A point on a random street, anywhere across its width.
Vector3 OnStreet(std::mt19937& rng) {
  // Both ends are inclusive, giving the 11 streets that City() lays; the two must change together.
  std::uniform_int_distribution<int> street(0, 10);
  std::uniform_real_distribution<float> along(-kHalfCity, kHalfCity);
  // Stays 1.5 m inside either road edge, so at most 3.5 m from the street's middle.
  std::uniform_real_distribution<float> across(-kHalfRoad + 1.5f, kHalfRoad - 1.5f);
  const float s = -kHalfCity + kBlock * static_cast<float>(street(rng));
  return rng() % 2 ? Vector3(s + across(rng), 0.5f, along(rng)) : Vector3(along(rng), 0.5f, s + across(rng));
}

void BM_BuildCity(benchmark::State& state) {
  pc::Log::SetConsoleEnabled(false);
  pc::NavMeshBuildSettings settings;
  settings.maxBuildThreads = static_cast<int>(state.range(0));
  int tiles = 0, polygons = 0;
  for (auto _ : state) {
    pc::NavMeshBuildResult built = NavMesh::Build(City(), settings);
    if (!built.ok()) state.SkipWithError(built.error.c_str());
    tiles = built.mesh->tileCount();
    polygons = built.mesh->polygonCount();
  }
  state.counters["tiles"] = tiles;
  state.counters["polygons"] = polygons;
  state.counters["triangles"] = static_cast<double>(City().triangles.size() / 3);
}
// 1: one thread; 0: one per hardware thread (at most 8).
BENCHMARK(BM_BuildCity)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadCityFromCache(benchmark::State& state) {
  pc::Log::SetConsoleEnabled(false);
  std::string pattern = (fs::temp_directory_path() / "pc-nav-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the folder name can be read from pattern only after this
  // call.
  if (mkdtemp(pattern.data()) == nullptr) return state.SkipWithError("mkdtemp failed");
  const fs::path folder = pattern;
  // Fills the empty folder before timing, so that the loop measures loads and not a build.
  NavMesh::LoadOrBuild(City(), {}, folder);
  for (auto _ : state) {
    pc::NavMeshBuildResult loaded = NavMesh::LoadOrBuild(City(), {}, folder);
    if (!loaded.loadedFromCache) state.SkipWithError("cache not used");
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(folder / NavMesh::kCacheFileName));
  std::error_code ec;
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_LoadCityFromCache)->Unit(benchmark::kMillisecond);

// Radius 2 m: a point on the road; 100 and 150 m: the planner's and the follower's
// searches from anywhere in the city, blocks included.
void BM_SamplePosition(benchmark::State& state) {
  const NavMesh& mesh = CityMesh();
  const float radius = static_cast<float>(state.range(0));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> anywhere(-kHalfCity, kHalfCity);
  std::vector<Vector3> points;
  // A block's centre is 45 m from the nearest road edge, so the two larger radii reach a road from
  // there, while 2 m needs a point already on one.
  for (int i = 0; i < 1024; ++i)
    points.push_back(radius <= 2.0f ? OnStreet(rng) : Vector3(anywhere(rng), 0.5f, anywhere(rng)));
  size_t i = 0;
  int found = 0;
  for (auto _ : state) {
    pc::NavMeshHit hit;
    found += mesh.SamplePosition(points[i++ % points.size()], radius, hit);
    benchmark::DoNotOptimize(hit);
  }
  state.counters["found"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SamplePosition)->Arg(2)->Arg(100)->Arg(150);

void BM_FindClosestEdge(benchmark::State& state) {
  const NavMesh& mesh = CityMesh();
  std::mt19937 rng(11);
  std::vector<Vector3> points;
  for (int i = 0; i < 1024; ++i) points.push_back(OnStreet(rng));
  size_t i = 0;
  for (auto _ : state) {
    pc::NavMeshHit hit;
    mesh.FindClosestEdge(points[i++ % points.size()], hit);
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_FindClosestEdge);

// From a point on the street grid to one 200 m east and 100 m north of it: about
// 300 m of driving with at least one turn.
void BM_CalculatePath300m(benchmark::State& state) {
  const NavMesh& mesh = CityMesh();
  std::mt19937 rng(13);
  // Stops at 7 so that trips end inside the grid: the furthest start is x = 200, z = 300, and its
  // end is x = 400, z = 400. From (-500, -460) to (-300, -360) the streets give 60 m north, 200 m
  // east and 40 m north.
  std::uniform_int_distribution<int> street(0, 7);
  std::uniform_real_distribution<float> along(0.0f, kBlock);
  std::vector<std::pair<Vector3, Vector3>> trips;
  for (int i = 0; i < 256; ++i) {
    const Vector3 from(-kHalfCity + kBlock * static_cast<float>(street(rng)), 0.5f,
                       -kHalfCity + kBlock * static_cast<float>(street(rng)) + along(rng));
    trips.emplace_back(from, from + Vector3(200.0f, 0.0f, 100.0f));
  }
  size_t i = 0;
  int complete = 0;
  size_t corners = 0;
  for (auto _ : state) {
    pc::NavMeshPath path;
    const auto& trip = trips[i++ % trips.size()];
    mesh.CalculatePath(trip.first, trip.second, path);
    complete += path.status == pc::NavMeshPathStatus::PathComplete;
    corners += path.corners.size();
  }
  // Averaged over iterations, so 1 means that every path was complete.
  state.counters["complete"] = benchmark::Counter(complete, benchmark::Counter::kAvgIterations);
  state.counters["corners"] =
      benchmark::Counter(static_cast<double>(corners), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CalculatePath300m);

}  // namespace
