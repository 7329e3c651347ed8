#include "platform/core/Log.h"

#include <cstdio>
#include <utility>

namespace pc {

namespace {

struct SinkEntry {
  int id;
  Log::Sink sink;
};

struct LogState {
  std::vector<SinkEntry> sinks;
  int nextId = 1;
  bool console = true;
};

LogState& State() {
  static LogState state;
  return state;
}

}  // namespace

const char* Log::LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
  LogState& state = State();
  LogLine line{level, std::string(text)};
  if (state.console) {
    std::fprintf(stderr, "[%s] %s\n", LevelName(level), line.text.c_str());
  }
  // A sink may add or remove sinks; walk a copy.
  auto sinks = state.sinks;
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

void Log::SetConsoleEnabled(bool enabled) { State().console = enabled; }

LogCapture::LogCapture() {
  mSinkId = Log::AddSink([this](const LogLine& line) { mLines.push_back(line); });
}

LogCapture::~LogCapture() { Log::RemoveSink(mSinkId); }

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
  for (const LogLine& line : mLines)
    if (line.level == level && line.text.find(text) != std::string::npos) return true;
  return false;
}

int LogCapture::Count(std::string_view text) const {
  int n = 0;
  for (const LogLine& line : mLines)
    if (line.text.find(text) != std::string::npos) ++n;
  return n;
}

std::vector<LogLine> LogCapture::TakeNew() {
  std::vector<LogLine> out(mLines.begin() + static_cast<std::ptrdiff_t>(mTaken), mLines.end());
  mTaken = mLines.size();
  return out;
}

void LogCapture::Clear() {
  mLines.clear();
  mTaken = 0;
}

}  // namespace pc
