#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

// The engine's log: single lines at three levels. Lines go to every sink that is
// attached (the console in the app, a capture in tests). Main thread only.
//
// On the console a line identical to the one just written (same level and text)
// within kRepeatWindowSeconds is counted instead of written; the count comes out as
// one line "<text> (repeated N times)" when a different line comes or at Flush. A
// failing disk then says so once, not once per write. Sinks see every line, so a
// capture still counts each event.
class Log {
 public:
  using Sink = std::function<void(const LogLine&)>;

  static void Info(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);
  static void Write(LogLevel level, std::string_view text);
  // Writes the count of repeated lines held back, if any, and flushes the console.
  static void Flush();

  // [Units: s] identical lines closer together than this are counted, not written.
  static constexpr double kRepeatWindowSeconds = 10.0;

  // Returns an id for RemoveSink.
  static int AddSink(Sink sink);
  static void RemoveSink(int id);

  // Console output is on by default; tests turn it off to keep their output short.
  static void SetConsoleEnabled(bool enabled);

  static const char* LevelName(LogLevel level);
};

// Records every line written while it lives; tests read what a run logged.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return mLines; }
  bool Contains(std::string_view text) const;
  bool Contains(LogLevel level, std::string_view text) const;
  int Count(std::string_view text) const;
  // Lines written since the last call (the scenario runner's "since the last dump").
  std::vector<LogLine> TakeNew();
  void Clear();

 private:
  std::vector<LogLine> mLines;
  size_t mTaken = 0;
  int mSinkId = 0;
};

}  // namespace pc
