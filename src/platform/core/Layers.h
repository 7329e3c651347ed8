#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pc {

// The project's 32 layers by name. Layer masks are bit sets of layer indices.
class Layers {
 public:
  static constexpr int kCount = 32;
  static constexpr uint32_t kAll = 0xFFFFFFFFu;

  // -1 for an unknown name.
  static int NameToLayer(std::string_view name);
  // Empty for an unnamed layer.
  static const std::string& LayerToName(int layer);
  static uint32_t GetMask(std::initializer_list<std::string_view> names);
  static uint32_t Bit(int layer) { return layer >= 0 && layer < kCount ? (1u << layer) : 0u; }
  // Names a layer (for tests and authored content); returns false for an index out of range.
  static bool Define(int layer, std::string name);
};

}  // namespace pc
