#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace pc::test {

// True where the run promises a working OpenGL 3.3 window: CI and scripts/test.sh
// set PC_REQUIRE_GL=1 when they run the tests under Xvfb, so a window that fails to
// open there is a failure and not a silent skip.
inline bool GlRequired() {
  const char* value = std::getenv("PC_REQUIRE_GL");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

}  // namespace pc::test

// Skips the current test for want of a GL window, or fails it where PC_REQUIRE_GL is
// set. `message` may stream: PC_NO_GL_WINDOW("no window: " << error).
#define PC_NO_GL_WINDOW(message)                            \
  do {                                                      \
    if (::pc::test::GlRequired()) {                         \
      GTEST_FAIL() << message << " (PC_REQUIRE_GL is set)"; \
    } else {                                                \
      GTEST_SKIP() << message;                              \
    }                                                       \
  } while (false)
