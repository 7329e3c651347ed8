/*
 * Holds the one OsState of the process and resets it when an OsSystem is created or destroyed.
 */
#include "platform/os/OsSystem.h"

#include "platform/os/internal/OsState.h"

namespace pc {

namespace internal {

namespace {
const char* DefaultPlatform() {
#if defined(__ANDROID__)
  return "Android";
#elif defined(__linux__)
  return "Linux";
#elif defined(_WIN32)
  return "Windows";
#elif defined(__APPLE__)
  return "macOS";
#else
  return "Unknown";
#endif
}
}  // namespace

OsState& TheOsState() {
  static OsState state{.platform = DefaultPlatform()};
  return state;
}

void ResetOsState() {
  OsState& s = TheOsState();
  // Destroys the installed opener too. The platform is set afterwards because a default OsState
  // leaves it empty.
  s = OsState{};
  s.platform = DefaultPlatform();
}

}  // namespace internal

OsSystem::OsSystem() {
  internal::ResetOsState();
}

OsSystem::~OsSystem() {
  internal::ResetOsState();
}

}  // namespace pc
