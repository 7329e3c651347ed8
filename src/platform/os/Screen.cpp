/*
 * Reads and writes the screen fields of the shared OsState.
 */
#include "platform/os/Screen.h"

#include "platform/os/internal/OsState.h"

namespace pc {

int Screen::sleepTimeout() {
  return internal::TheOsState().sleepTimeout;
}

void Screen::SetSleepTimeout(int timeout) {
  internal::TheOsState().sleepTimeout = timeout;
}

int Screen::width() {
  return internal::TheOsState().width;
}

int Screen::height() {
  return internal::TheOsState().height;
}

float Screen::dpi() {
  return internal::TheOsState().dpi;
}

// Negative values are stored as 0, and so is a NaN density, because its comparison with 0 is
// false.
void Screen::SetMetrics(int width, int height, float dpi) {
  internal::OsState& s = internal::TheOsState();
  s.width = width > 0 ? width : 0;
  s.height = height > 0 ? height : 0;
  s.dpi = dpi > 0.0f ? dpi : 0.0f;
}

}  // namespace pc
