/*
 * Holds one graphics tier for the whole process and converts tiers to and from text; ParseTier
 * accepts every name that TierName returns.
 */
#include "platform/render/Graphics.h"

#include <cctype>
#include <string>

namespace pc {

namespace {
GraphicsTier gTier = GraphicsTier::Tier3;
}  // namespace

GraphicsTier Graphics::activeTier() {
  return gTier;
}

void Graphics::SetActiveTier(GraphicsTier tier) {
  gTier = tier;
}

std::optional<GraphicsTier> Graphics::ParseTier(std::string_view text) {
  std::string t;
  // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char c : text) t.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (t == "low" || t == "1" || t == "tier1") return GraphicsTier::Tier1;
  if (t == "medium" || t == "2" || t == "tier2") return GraphicsTier::Tier2;
  if (t == "high" || t == "3" || t == "tier3") return GraphicsTier::Tier3;
  return std::nullopt;
}

const char* Graphics::TierName(GraphicsTier tier) {
  switch (tier) {
    case GraphicsTier::Tier1:
      return "low";
    case GraphicsTier::Tier2:
      return "medium";
    case GraphicsTier::Tier3:
      return "high";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "high";
}

}  // namespace pc
