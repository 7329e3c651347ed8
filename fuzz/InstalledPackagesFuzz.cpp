// The device's answer listing the publisher's installed packages: any bytes. Every
// name read is non-empty, has no comma and no white space at either end, and is
// part of the answer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "promo/IAS_Manager.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  for (const std::string& name : pc::IAS_Manager::ParseInstalledPackages(answer)) {
    Check(!name.empty() && name.find(',') == std::string::npos);
    Check(!IsSpace(name.front()) && !IsSpace(name.back()));
    Check(answer.find(name) != std::string_view::npos);
  }
  return 0;
}
