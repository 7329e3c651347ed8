// Baking and loading the city: the map tool's layout and bake, writing the map
// file, reading and checking it, building the scene from it, and the navigation
// mesh of its drivable surface.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "city/CityMeshBuilder.h"
#include "city/MapLoader.h"
#include "city/MapWriter.h"
#include "citygen/CityGenerator.h"
#include "content/CityContent.h"
#include "platform/core/Engine.h"
#include "platform/nav/NavMesh.h"
#include "platform/systems/EngineSystems.h"

namespace pc {
namespace {

std::string ShippedText() {
  std::ifstream in(std::filesystem::path(PC_SOURCE_DIR_DEFAULT) / "assets" / "city.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void BM_BakeCity(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CityGenerator::Generate(CityGenerator::kDefaultSeed));
}
BENCHMARK(BM_BakeCity)->Unit(benchmark::kMillisecond);

void BM_WriteCityMap(benchmark::State& state) {
  CityMap map = CityGenerator::Generate(CityGenerator::kDefaultSeed);
  size_t bytes = 0;
  for (auto _ : state) bytes = MapWriter::ToText(map).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteCityMap)->Unit(benchmark::kMillisecond);

void BM_LoadCityMap(benchmark::State& state) {
  std::string text = ShippedText();
  for (auto _ : state) {
    MapLoadResult result = MapLoader::LoadText(text, "city.json");
    if (!result.ok) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadCityMap)->Unit(benchmark::kMillisecond);

// The checks of a map in memory alone (what the loader runs after reading, and
// the map tool before writing).
void BM_CheckCityMap(benchmark::State& state) {
  MapLoadResult loaded = MapLoader::LoadText(ShippedText(), "city.json");
  if (!loaded.ok) state.SkipWithError(loaded.error.c_str());
  for (auto _ : state) {
    std::string fault = MapLoader::Validate(loaded.map);
    if (!fault.empty()) state.SkipWithError(fault.c_str());
    benchmark::DoNotOptimize(fault);
  }
}
BENCHMARK(BM_CheckCityMap)->Unit(benchmark::kMicrosecond);

// Meshes, colliders, lane objects and placements, then the first frame (which
// wakes the lanes and puts the colliders into the physics world).
void BM_BuildCityScene(benchmark::State& state) {
  MapLoadResult loaded = MapLoader::LoadText(ShippedText(), "city.json");
  Log::SetConsoleEnabled(false);
  size_t objects = 0;
  for (auto _ : state) {
    Runtime runtime;
    AddEngineSystems(runtime);
    runtime.scenes().Register("City", [&](Scene& s) { BuildCity(s, loaded.map); });
    runtime.scenes().LoadSceneImmediate("City");
    runtime.RunFrames(1, 0.02f);
    objects = runtime.scenes().activeScene()->objectCount();
  }
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_BuildCityScene)->Unit(benchmark::kMillisecond);

void BM_BuildCityNavMesh(benchmark::State& state) {
  MapLoadResult loaded = MapLoader::LoadText(ShippedText(), "city.json");
  NavMeshGeometry geometry = CityMeshBuilder::DrivableGeometry(loaded.map);
  int polygons = 0;
  for (auto _ : state) {
    NavMeshBuildResult result = NavMesh::Build(geometry);
    if (!result.ok()) state.SkipWithError(result.error.c_str());
    polygons = result.mesh ? result.mesh->polygonCount() : 0;
  }
  state.counters["triangles"] = static_cast<double>(geometry.triangles.size() / 3);
  state.counters["polygons"] = polygons;
}
BENCHMARK(BM_BuildCityNavMesh)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pc
