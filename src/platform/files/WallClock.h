#pragma once

#include <chrono>
#include <string>

namespace pc {

// The broken-down local date and time of a moment, for log lines and dumps.
struct LocalDateTime {
  int year = 1970;
  int month = 1;   // [Limit: 1..12]
  int day = 1;     // [Limit: 1..31]
  int hour = 0;    // [Limit: 0..23]
  int minute = 0;  // [Limit: 0..59]
  int second = 0;  // [Limit: 0..60]
};

// The current date and time as the game sees it: the system clock, unless a test
// has set it. File times (Files::GetLastWriteTime) are on the same clock, so a
// test that sets the clock can age the image cache by days in one step.
// Any thread may read it; tests set it from the main thread.
class WallClock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  static TimePoint Now();

  // From now on Now() answers `moment` until Advance, another Set or Reset.
  static void Set(TimePoint moment);
  // Moves a set clock on (a clock that is not set is set to now first).
  static void Advance(std::chrono::system_clock::duration by);
  // Back to the system clock.
  static void Reset();
  static bool isSet();

  static LocalDateTime ToLocal(TimePoint moment);
  // "2026-12-24 21:51:44" in local time.
  static std::string FormatLocal(TimePoint moment);
};

// Sets the clock for the length of a test and puts the system clock back afterwards.
class ScopedWallClock {
 public:
  explicit ScopedWallClock(WallClock::TimePoint moment) { WallClock::Set(moment); }
  ~ScopedWallClock() { WallClock::Reset(); }
  ScopedWallClock(const ScopedWallClock&) = delete;
  ScopedWallClock& operator=(const ScopedWallClock&) = delete;
};

}  // namespace pc
