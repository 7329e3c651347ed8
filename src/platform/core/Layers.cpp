/*
 * Translates between layer names, indices and bit masks. Lookups and Define share one table, built
 * on first use, so a renamed layer counts in later lookups.
 */
#include "platform/core/Layers.h"

#include <array>

namespace pc {

namespace {

std::array<std::string, Layers::kCount>& Table() {
  // The layer table of the project: engine layers first, then the game's own.
  static std::array<std::string, Layers::kCount> table = [] {
    std::array<std::string, Layers::kCount> t;
    t[0] = "Default";
    t[1] = "TransparentFX";
    t[2] = "Ignore Raycast";
    t[4] = "Water";
    t[5] = "UI";
    t[8] = "Road";
    t[9] = "Player";
    t[10] = "AI";
    t[11] = "Obstacle";
    t[12] = "Props";
    t[13] = "Buildings";
    t[14] = "Trees";
    t[15] = "Pickup";
    t[16] = "Ramp";
    t[17] = "Ground";
    t[18] = "Sidewalk";
    t[19] = "Wheel";
    t[20] = "Trigger";
    return t;
  }();
  return table;
}

}  // namespace

int Layers::NameToLayer(std::string_view name) {
  const auto& t = Table();
  // With duplicate names the lowest index wins. Unnamed slots are skipped, so an empty name gives
  // -1.
  for (int i = 0; i < kCount; ++i)
    if (!t[i].empty() && t[i] == name) return i;
  return -1;
}

const std::string& Layers::LayerToName(int layer) {
  // Static, because the caller gets a reference that must outlive this call.
  static const std::string empty;
  if (layer < 0 || layer >= kCount) return empty;
  return Table()[layer];
}

uint32_t Layers::GetMask(std::initializer_list<std::string_view> names) {
  uint32_t mask = 0;
  // Unknown names add no bit, since Bit(-1) is 0. "Road" and "AI" give 256 + 1024 = 1280.
  for (std::string_view n : names) mask |= Bit(NameToLayer(n));
  return mask;
}

bool Layers::Define(int layer, std::string name) {
  if (layer < 0 || layer >= kCount) return false;
  Table()[layer] = std::move(name);
  return true;
}

}  // namespace pc
