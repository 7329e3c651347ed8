// Any bytes as a map file's text: the loader either refuses them with one line
// naming the file, or returns a map that passes its own checks, builds its
// meshes, and writes back to a text that loads as the same map.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "city/CityMeshBuilder.h"
#include "city/MapLoader.h"
#include "city/MapWriter.h"

namespace {

constexpr std::string_view kSource = "fuzz.json";

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void BuildMeshes(const pc::CityMap& map) {
  for (const pc::CitySurface& surface : map.surfaces) {
    pc::MeshData mesh = pc::CityMeshBuilder::SurfaceMesh(surface);
    Check(mesh.normals.size() == mesh.vertices.size() && mesh.uvs.size() == mesh.vertices.size());
    for (uint32_t index : mesh.indices) Check(index < mesh.vertices.size());
  }
  for (const pc::CityRamp& ramp : map.ramps) pc::CityMeshBuilder::RampMesh(ramp);
  pc::NavMeshGeometry drivable = pc::CityMeshBuilder::DrivableGeometry(map);
  for (int index : drivable.triangles) Check(index >= 0 && static_cast<size_t>(index) < drivable.vertices.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  pc::MapLoadResult loaded = pc::MapLoader::LoadText(text, kSource);
  if (!loaded.ok) {
    Check(loaded.error.rfind(std::string(kSource) + ": ", 0) == 0);
    Check(loaded.error.find('\n') == std::string::npos);
    Check(loaded.map.TrafficData.empty() && loaded.map.surfaces.empty());
    return 0;
  }
  Check(pc::MapLoader::Validate(loaded.map).empty());
  BuildMeshes(loaded.map);
  // Reader and writer agree: what a loaded map writes loads back and writes the same.
  const std::string written = pc::MapWriter::ToText(loaded.map);
  pc::MapLoadResult again = pc::MapLoader::LoadText(written, kSource);
  Check(again.ok);
  Check(pc::MapWriter::ToText(again.map) == written);
  return 0;
}
