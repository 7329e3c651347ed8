// The promotion feed reader: any bytes as a feed's text, read as the main set
// and as the backscreen set, relative to a web or a file feed address. A feed that
// reads has slots whose ids end in a screen digit 1-9 and one more character, and
// image addresses that a web feed never points off the web; a feed that does not
// read says why in one line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "promo/IAS_Manager.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool IsWeb(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://") || url.starts_with("HTTP://") ||
         url.starts_with("HTTPS://") || url.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::string_view feedURL :
       {"https://promo.example/feeds/main.json?v=1", "file:///tmp/feed.json", ""}) {
    for (bool forMain : {true, false}) {
      pc::IAS_FeedReadResult result = pc::IAS_Manager::ReadFeed(text, forMain, feedURL);
      if (!result.feed) {
        Check(!result.error.empty() && result.error.find('\n') == std::string::npos);
        continue;
      }
      for (const pc::IAS_Slot& slot : result.feed->slots) {
        Check(slot.slotid.size() >= 2);
        const char screen = slot.slotid[slot.slotid.size() - 2];
        Check(screen >= '1' && screen <= '9');
        if (feedURL.starts_with("https://")) Check(IsWeb(slot.imgurl));
      }
    }
  }
  return 0;
}
