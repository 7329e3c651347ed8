#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// A banner image address split at its "?": the base address keys both caches, the
// number after the first "?" is the image's version.
struct IAS_ImageURL {
  std::string base;
  int timestamp = 0;
};

// The name of one banner image's cache file: name + "_" + timestamp + extension.
struct IAS_CacheFileName {
  std::string name;       // from the base address's last element, made safe
  std::string extension;  // with its dot; empty when the address has none
  std::string fileName;   // the whole file name

  // The file name with this timestamp.
  static IAS_CacheFileName Make(std::string_view baseURL, int timestamp);
  // Whether a file of the cache folder is one this naming makes; the cleaning
  // touches nothing else.
  static bool IsCacheFile(std::string_view fileName);
};

// Splits at every "?": no second part, or one that is not a 32-bit signed decimal
// number ("v=2", "12abc", a number out of range), gives timestamp 0.
IAS_ImageURL SplitImageURL(std::string_view url);

// A feed's image address as the game fetches it: an address with a scheme stays as
// it is, a relative one ("img/a.png?3", "/img/a.png") is taken from the feed's own
// address. A feed fetched over http or https may only name http or https images
// (never a file on this device): anything else gives the empty text.
std::string ResolveImageURL(std::string_view feedURL, std::string_view imageURL);

// A file address for a local path, every byte outside [A-Za-z0-9-._~/] percent-encoded.
std::string FileURLFor(std::string_view absolutePath);

}  // namespace pc
