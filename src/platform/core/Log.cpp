/*
 * Writes log lines to stderr and hands them to the attached sinks. Write holds back console
 * repeats by comparing with the last line written, and Flush reports how many were held back;
 * sinks get their lines either way. LogCapture is such a sink for as long as it lives.
 */
#include "platform/core/Log.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace pc {

namespace {

struct SinkEntry {
  int id;
  Log::Sink sink;
};

using Clock = std::chrono::steady_clock;

struct LogState {
  std::vector<SinkEntry> sinks;
  int nextId = 1;
  bool console = true;
  // The last line written to the console, and how many identical lines came
  // after it within the window without being written.
  bool haveLast = false;
  LogLine last{LogLevel::Info, {}};
  Clock::time_point lastWritten{};
  int repeats = 0;
};

LogState& State() {
  // Built on first use, so logging also works while other static objects are being set up.
  static LogState state;
  return state;
}

}  // namespace

const char* Log::LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

void Log::Info(std::string_view text) {
  Write(LogLevel::Info, text);
}
void Log::Warning(std::string_view text) {
  Write(LogLevel::Warning, text);
}
void Log::Error(std::string_view text) {
  Write(LogLevel::Error, text);
}

void Log::Write(LogLevel level, std::string_view text) {
  LogState& state = State();
  LogLine line{level, std::string(text)};
  if (state.console) {
    Clock::time_point now = Clock::now();
    // The window runs from the last written line, and counted lines do not extend it. Identical
    // lines at 0, 4, 9 and 11 s: the first is written, two are counted, and the last brings out
    // "(repeated 2 times)" and is written again.
    if (state.haveLast && state.last.level == level && state.last.text == line.text &&
        now - state.lastWritten < std::chrono::duration<double>(kRepeatWindowSeconds)) {
      ++state.repeats;
    } else {
      // Must come before `last` is replaced, as the count belongs to the old line.
      Flush();
      std::fprintf(stderr, "[%s] %s\n", LevelName(level), line.text.c_str());
      state.haveLast = true;
      state.last = line;
      state.lastWritten = now;
    }
  }
  // A sink may add or remove sinks; walk a copy.
  auto sinks = state.sinks;
  // A sink removed during this walk still gets the line; one added during it does not.
  for (const SinkEntry& entry : sinks) entry.sink(line);
}

int Log::AddSink(Sink sink) {
  LogState& state = State();
  int id = state.nextId++;
  state.sinks.push_back({id, std::move(sink)});
  return id;
}

void Log::RemoveSink(int id) {
  auto& sinks = State().sinks;
  std::erase_if(sinks, [id](const SinkEntry& e) { return e.id == id; });
}

void Log::Flush() {
  LogState& state = State();
  if (state.repeats > 0) {
    std::fprintf(stderr, "[%s] %s (repeated %d times)\n", LevelName(state.last.level),
                 state.last.text.c_str(), state.repeats);
    state.repeats = 0;
    // The next identical line starts a new run of its own.
    state.haveLast = false;
  }
  std::fflush(stderr);
}

void Log::SetConsoleEnabled(bool enabled) {
  // Brings out a held count before the switch, while it still follows its line.
  Flush();
  State().console = enabled;
}

LogCapture::LogCapture() {
  // The sink holds `this`, so the destructor has to remove it.
  mSinkId = Log::AddSink([this](const LogLine& line) { mLines.push_back(line); });
}

LogCapture::~LogCapture() {
  Log::RemoveSink(mSinkId);
}

bool LogCapture::Contains(std::string_view text) const {
  return Count(text) > 0;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
  for (const LogLine& line : mLines)
    if (line.level == level && line.text.find(text) != std::string::npos) return true;
  return false;
}

// Counts lines, not occurrences: a line holding the text twice adds one.
int LogCapture::Count(std::string_view text) const {
  int n = 0;
  for (const LogLine& line : mLines)
    if (line.text.find(text) != std::string::npos) ++n;
  return n;
}

std::vector<LogLine> LogCapture::TakeNew() {
  // `mTaken` is the index of the first line not yet handed out; the lines stay in `mLines` for
  // Contains and Count.
  std::vector<LogLine> out(mLines.begin() + static_cast<std::ptrdiff_t>(mTaken), mLines.end());
  mTaken = mLines.size();
  return out;
}

void LogCapture::Clear() {
  mLines.clear();
  // Without this reset, TakeNew would start beyond the end of the emptied list.
  mTaken = 0;
}

}  // namespace pc
