/*
 * Answers the current time from the system clock, or from a moment held in two process-wide
 * atomics once one is set. Set stores the moment before raising the flag and Now checks the flag
 * before reading the moment, so a reader that sees the flag also sees a stored moment. Local date
 * conversion is separate and works on whatever moment it is given.
 */
#include "platform/files/WallClock.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace pc {

namespace {

// Nanoseconds since the epoch of the set moment; meaningful while gSet is true.
std::atomic<int64_t> gMoment{0};
std::atomic<bool> gSet{false};

int64_t ToTicks(WallClock::TimePoint moment) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch()).count();
}

WallClock::TimePoint FromTicks(int64_t ticks) {
  return WallClock::TimePoint(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(ticks)));
}

}  // namespace

WallClock::TimePoint WallClock::Now() {
  if (gSet.load(std::memory_order_acquire)) return FromTicks(gMoment.load(std::memory_order_relaxed));
  return std::chrono::system_clock::now();
}

void WallClock::Set(TimePoint moment) {
  gMoment.store(ToTicks(moment), std::memory_order_relaxed);
  gSet.store(true, std::memory_order_release);
}

// Reads and then sets in two steps, so it relies on one thread doing the setting.
void WallClock::Advance(std::chrono::system_clock::duration by) {
  Set(Now() + by);
}

void WallClock::Reset() {
  gSet.store(false, std::memory_order_release);
}

bool WallClock::isSet() {
  return gSet.load(std::memory_order_acquire);
}

LocalDateTime WallClock::ToLocal(TimePoint moment) {
  std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(moment));
  std::tm parts{};
  LocalDateTime result;
  // If the conversion fails, the caller gets the default 1970-01-01 00:00:00.
  if (localtime_r(&seconds, &parts) == nullptr) return result;
  result.year = parts.tm_year + 1900;
  result.month = parts.tm_mon + 1;
  result.day = parts.tm_mday;
  result.hour = parts.tm_hour;
  result.minute = parts.tm_min;
  result.second = parts.tm_sec;
  return result;
}

std::string WallClock::FormatLocal(TimePoint moment) {
  LocalDateTime t = ToLocal(moment);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

}  // namespace pc
