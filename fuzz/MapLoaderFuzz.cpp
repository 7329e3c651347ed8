// The map loader and the meshes built from a map, fed two ways:
// - any bytes as a map file's text: the loader either refuses them with one
//   line naming the file, or returns a map that passes its own checks, builds
//   its meshes, and writes back to a text that loads as the same map;
// - an input starting with '!': edits to a small good map in memory (a number
//   set to an awkward value, a list grown or cut), walked through the map's
//   field list. The damaged map's meshes must still build and end, and it must
//   load from its own text exactly when its checks pass.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "city/CityMeshBuilder.h"
#include "city/MapFields.h"
#include "city/MapLoader.h"
#include "city/MapWriter.h"
#include "city/SmallCityMap.h"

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
  for (int index : drivable.triangles)
    Check(index >= 0 && static_cast<size_t>(index) < drivable.vertices.size());
}

void CheckRefusal(const pc::MapLoadResult& loaded) {
  Check(loaded.error.rfind(std::string(kSource) + ": ", 0) == 0);
  Check(loaded.error.find('\n') == std::string::npos);
  Check(loaded.map.TrafficData.empty() && loaded.map.surfaces.empty());
}

// A map that loaded: it passes its checks, builds, and survives a round trip.
void CheckLoaded(const pc::CityMap& map) {
  Check(pc::MapLoader::Validate(map).empty());
  BuildMeshes(map);
  const std::string written = pc::MapWriter::ToText(map);
  pc::MapLoadResult again = pc::MapLoader::LoadText(written, kSource);
  Check(again.ok);
  Check(pc::MapWriter::ToText(again.map) == written);
}

// Visits every number and list of a map through its field list; the one at
// `target` (counted in visiting order) takes a value from the fuzz input.
class Editor {
 public:
  Editor(FuzzedDataProvider& input, size_t target) : mInput(input), mTarget(target) {}
  size_t visited() const { return mNext; }

  template <class T>
  void operator()(const char*, T&& member) {
    Visit(member);
  }

  template <class T>
  void Visit(T& value) {
    if constexpr (std::is_const_v<T> || std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                  std::is_same_v<T, uint64_t>) {
      // Names, flags, the seed and the file's markers stay as they are.
    } else if constexpr (std::is_same_v<T, float>) {
      if (mNext++ == mTarget) value = AwkwardFloat();
    } else if constexpr (std::is_same_v<T, int32_t>) {
      if (mNext++ == mTarget) value = mInput.ConsumeIntegralInRange<int32_t>(-2, 400);
    } else if constexpr (std::is_same_v<T, pc::Vector3>) {
      Visit(value.x), Visit(value.y), Visit(value.z);
    } else if constexpr (std::is_same_v<T, pc::Quaternion>) {
      Visit(value.x), Visit(value.y), Visit(value.z), Visit(value.w);
    } else if constexpr (pc::MapRecord<T>) {
      pc::VisitFields(value, *this);
    } else if constexpr (requires { value.capacity(); }) {
      if (mNext++ == mTarget) Resize(value, mInput.ConsumeIntegralInRange<size_t>(0, 70));
      for (auto& item : value) Visit(item);
    } else if constexpr (requires { value.size(); }) {
      for (auto& item : value) Visit(item);
    }
  }

 private:
  float AwkwardFloat() {
    constexpr float kAwkward[] = {0.0f,
                                  -0.0f,
                                  1e30f,
                                  -1e30f,
                                  1e-30f,
                                  100000.0f,
                                  100000.01f,
                                  0.05f,
                                  0.049f,
                                  1e5f + 1,
                                  -3.5f,
                                  50.0f,
                                  1e-7f,
                                  3e38f,
                                  std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::denorm_min()};
    if (mInput.ConsumeBool())
      return kAwkward[mInput.ConsumeIntegralInRange<size_t>(0, std::size(kAwkward) - 1)];
    return mInput.ConsumeFloatingPoint<float>();
  }

  template <class Item>
  static void Resize(std::vector<Item>& list, size_t size) {
    if (list.empty() && size > 0) {
      if constexpr (std::is_same_v<Item, pc::JointLaneData>)
        list.emplace_back(0, 0);
      else
        list.emplace_back();
    }
    if (!list.empty()) list.resize(size, list.back());
  }

  FuzzedDataProvider& mInput;
  size_t mTarget;
  size_t mNext = 0;
};

void FuzzEdits(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  pc::CityMap map = pc::test::SmallCityMap();
  for (int edit = 0; edit < 8 && input.remaining_bytes() > 0; ++edit) {
    Editor counter(input, std::numeric_limits<size_t>::max());
    pc::VisitFields(map, counter);
    Editor editor(input, input.ConsumeIntegralInRange<size_t>(0, counter.visited() - 1));
    pc::VisitFields(map, editor);
  }
  // Meshes end on any map, checked or not.
  BuildMeshes(map);
  const bool valid = pc::MapLoader::Validate(map).empty();
  pc::MapLoadResult loaded = pc::MapLoader::LoadText(pc::MapWriter::ToText(map), kSource);
  // Reader, writer and checks agree: the map's own text loads exactly when its checks pass.
  Check(loaded.ok == valid);
  if (loaded.ok)
    CheckLoaded(loaded.map);
  else
    CheckRefusal(loaded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == '!') {
    FuzzEdits(data + 1, size - 1);
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  pc::MapLoadResult loaded = pc::MapLoader::LoadText(text, kSource);
  if (loaded.ok)
    CheckLoaded(loaded.map);
  else
    CheckRefusal(loaded);
  return 0;
}
