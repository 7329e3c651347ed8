#pragma once

#include <optional>
#include <string_view>

namespace pc {

// The device's graphics quality class. Tier1 (value 0) is the lowest: the
// game only tells it apart from the others (shorter traffic detail distances,
// fewer road ray casts).
enum class GraphicsTier { Tier1 = 0, Tier2 = 1, Tier3 = 2 };

// Engine-wide graphics settings. The desktop build runs on Tier3 unless the
// settings or `--graphics-tier` say otherwise. Main thread only.
class Graphics {
 public:
  static GraphicsTier activeTier();
  static void SetActiveTier(GraphicsTier tier);
  // "low"/"medium"/"high", "1"/"2"/"3" or "tier1".."tier3", any case;
  // nothing for other text, so the caller can report it.
  static std::optional<GraphicsTier> ParseTier(std::string_view text);
  // "low", "medium", "high".
  static const char* TierName(GraphicsTier tier);
};

}  // namespace pc
