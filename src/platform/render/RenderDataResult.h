#pragma once

#include <string>

namespace pc {

// Why a mesh or texture refused new contents; an empty `error` means it took them.
struct RenderDataResult {
  std::string error;
  bool ok() const { return error.empty(); }
  explicit operator bool() const { return ok(); }
};

}  // namespace pc
