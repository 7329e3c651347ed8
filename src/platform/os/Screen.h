#pragma once

namespace pc {

// Values for Screen::SetSleepTimeout besides a number of seconds.
struct SleepTimeout {
  // The screen stays on while the game runs (the driving scene and the menu ask for it).
  static constexpr int NeverSleep = -1;
  // The device's own setting.
  static constexpr int SystemSetting = -2;
};

// The device's screen: its size and density, and how long it stays on without a
// touch. The window backend reports the metrics and applies the timeout; headless,
// the screen is 1920 × 1080 at 96 dpi.
class Screen {
 public:
  // [Units: s] or SleepTimeout::NeverSleep / SystemSetting. SystemSetting until set.
  static int sleepTimeout();
  static void SetSleepTimeout(int timeout);
  // [Units: px]
  static int width();
  static int height();
  // [Units: dots per inch] 0 when the device does not say.
  static float dpi();
  // Set by the window backend (and by tests that play a phone screen).
  static void SetMetrics(int width, int height, float dpi);
};

}  // namespace pc
