#include "promo/IAS_CacheNames.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/files/Files.h"

namespace pc {

namespace {

// Longest name kept from an address before a hash is added, and the longest
// extension kept; a cache file name stays far below the file system's 255 bytes.
constexpr size_t kMaxName = 64;
constexpr size_t kKeptName = 40;
constexpr size_t kMaxExtension = 10;

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsNameChar(char c) {
  return IsAlnum(c) || c == '_' || c == '-' || c == '.';
}

uint32_t Fnv1a(std::string_view text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

std::string Hex8(uint32_t v) {
  char out[9];
  std::snprintf(out, sizeof out, "%08x", v);
  return out;
}

// A name made only of letters, digits, "_", "-" and inner dots, starting with a
// letter or digit: never a hidden file, a path separator, "." or "..".
std::string SafeName(std::string_view raw, std::string_view baseURL) {
  std::string name;
  for (char c : raw) name += IsNameChar(c) ? c : '_';
  size_t first = 0;
  while (first < name.size() && !IsAlnum(name[first])) ++first;
  name.erase(0, first);
  if (name == raw && !name.empty() && name.size() <= kMaxName) return name;
  // Changed, empty or too long: what is left, plus a hash of the whole address,
  // so two addresses that clean up alike keep two files.
  if (name.size() > kKeptName) name.resize(kKeptName);
  return (name.empty() ? std::string("img") : name) + "-" + Hex8(Fnv1a(baseURL));
}

std::string SafeExtension(std::string_view ext) {
  if (ext.size() < 2 || ext.size() > kMaxExtension + 1 || ext[0] != '.') return {};
  for (char c : ext.substr(1))
    if (!IsAlnum(c)) return {};
  return std::string(ext);
}

}  // namespace

IAS_ImageURL SplitImageURL(std::string_view url) {
  IAS_ImageURL out;
  size_t q = url.find('?');
  out.base = std::string(url.substr(0, q));
  if (q == std::string_view::npos) return out;
  std::string_view stamp = url.substr(q + 1);
  stamp = stamp.substr(0, stamp.find('?'));
  // Surrounding white space and a sign are accepted, as a number reader would.
  while (!stamp.empty() && (stamp.front() == ' ' || stamp.front() == '\t')) stamp.remove_prefix(1);
  while (!stamp.empty() && (stamp.back() == ' ' || stamp.back() == '\t')) stamp.remove_suffix(1);
  size_t digits = (!stamp.empty() && (stamp[0] == '-' || stamp[0] == '+')) ? 1 : 0;
  if (stamp.size() <= digits || stamp.size() > 12) return out;
  for (char c : stamp.substr(digits))
    if (c < '0' || c > '9') return out;
  std::string text(stamp);
  errno = 0;
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno != 0 || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return out;
  out.timestamp = static_cast<int>(v);
  return out;
}

IAS_CacheFileName IAS_CacheFileName::Make(std::string_view baseURL, int timestamp) {
  // The last element of the address; backslashes, percent signs, NULs and
  // anything else outside the name characters are replaced by SafeName.
  std::string_view last =
      baseURL.substr(baseURL.find_last_of('/') == std::string_view::npos ? 0 : baseURL.find_last_of('/') + 1);
  FileNameParts parts = Files::SplitFileName(last);
  IAS_CacheFileName out;
  out.extension = SafeExtension(parts.extension);
  // An extension that cannot be kept stays part of the name.
  out.name = SafeName(out.extension.empty() ? last : std::string_view(parts.name), baseURL);
  out.fileName = out.name + "_" + std::to_string(timestamp) + out.extension;
  return out;
}

bool IAS_CacheFileName::IsCacheFile(std::string_view fileName) {
  if (fileName.empty() || fileName.size() > 200 || !IsAlnum(fileName[0])) return false;
  size_t underscore = fileName.find_last_of('_');
  if (underscore == std::string_view::npos || underscore == 0) return false;
  for (char c : fileName.substr(0, underscore))
    if (!IsNameChar(c)) return false;
  std::string_view rest = fileName.substr(underscore + 1);
  if (!rest.empty() && rest[0] == '-') rest.remove_prefix(1);
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0 || digits > 10) return false;
  rest.remove_prefix(digits);
  return rest.empty() || SafeExtension(rest) == rest;
}

namespace {

bool HasPrefixNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool IsWebURL(std::string_view url) {
  return HasPrefixNoCase(url, "http://") || HasPrefixNoCase(url, "https://");
}

}  // namespace

std::string ResolveImageURL(std::string_view feedURL, std::string_view imageURL) {
  std::string resolved;
  const size_t scheme = imageURL.find("://");
  const size_t query = imageURL.find('?');
  if (scheme != std::string_view::npos && (query == std::string_view::npos || scheme < query)) {
    resolved = std::string(imageURL);
  } else if (feedURL.empty()) {
    return std::string(imageURL);
  } else {
    const std::string_view feed = feedURL.substr(0, feedURL.find_first_of("?#"));
    const size_t feedScheme = feed.find("://");
    if (feedScheme == std::string_view::npos) return {};
    if (!imageURL.empty() && imageURL[0] == '/') {
      const size_t hostEnd = feed.find('/', feedScheme + 3);
      resolved = std::string(feed.substr(0, hostEnd)) + std::string(imageURL);
    } else {
      resolved = std::string(feed.substr(0, feed.find_last_of('/') + 1)) + std::string(imageURL);
    }
  }
  if (IsWebURL(feedURL) && !IsWebURL(resolved)) return {};
  return resolved;
}

std::string FileURLFor(std::string_view absolutePath) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : absolutePath) {
    if (IsAlnum(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace pc
