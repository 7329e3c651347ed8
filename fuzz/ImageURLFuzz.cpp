// Banner image addresses: split at "?" into the base and the version, resolved
// against a feed address, turned into a cache file name, and a local path turned
// into a file address. The cache file name made for any address is one the cache
// cleaning recognises as its own, and is never a path, a hidden file, "." or "..".

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "promo/IAS_CacheNames.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::string feedURL = provider.ConsumeRandomLengthString(200);
  const std::string url = provider.ConsumeRemainingBytesAsString();

  pc::IAS_ImageURL split = pc::SplitImageURL(url);
  Check(split.base.size() <= url.size() && url.compare(0, split.base.size(), split.base) == 0);
  if (split.timestamp != 0) Check(url.find('?') != std::string::npos);

  for (int timestamp : {split.timestamp, 0, -1, 2147483647, -2147483647 - 1}) {
    pc::IAS_CacheFileName name = pc::IAS_CacheFileName::Make(split.base, timestamp);
    Check(!name.fileName.empty() && name.fileName.size() <= 200);
    Check(name.fileName.find_first_of("/\\:%") == std::string::npos &&
          name.fileName.find('\0') == std::string::npos);
    Check(name.fileName[0] != '.');
    Check(pc::IAS_CacheFileName::IsCacheFile(name.fileName));
  }
  (void)pc::IAS_CacheFileName::IsCacheFile(url);

  const std::string resolved = pc::ResolveImageURL(feedURL, url);
  if (feedURL.starts_with("http://") || feedURL.starts_with("https://"))
    Check(resolved.empty() || resolved.find("://") != std::string::npos);

  const std::string fileURL = pc::FileURLFor(url);
  Check(fileURL.starts_with("file://"));
  for (char c : fileURL.substr(7)) Check(c > ' ' && c < 127 && c != '?' && c != '#');
  return 0;
}
