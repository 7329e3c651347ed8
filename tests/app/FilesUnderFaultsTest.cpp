/*
 * Puts the game's file handling and its log console under stress from outside, in child processes.
 * For each fault a row prepares a data folder, RunGame starts the game on it with an optional
 * limit on file size, and the saved standard error is searched for the expected messages. The
 * row's lock, if it took one, is released only after its checks. The console test forks without
 * starting the game and compares the whole text that the log wrote.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/files/DataFolder.h"
#include "support/TempFolder.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

struct GameRun {
  int status = -1;  // exit status, or 128 + signal
  std::string err;
};

// The game as a real process, headless for a few frames on `dataDir` (or running
// `scenario` when there is one); `limitBytes` > 0 caps the size of any file it
// writes (ulimit -f).
GameRun RunGame(const fs::path& dataDir, const fs::path& scenario, rlim_t limitBytes,
                const fs::path& errFile) {
  // The limit and the redirections are set between fork and exec: they carry over into the game
  // but leave the test process untouched.
  pid_t child = fork();
  if (child == 0) {
    if (limitBytes > 0) {
      // Soft and hard limit are both lowered, so an ordinary process cannot raise them again. A
      // write beyond the limit sends SIGXFSZ, which kills by default; where that signal is ignored
      // or handled the write fails with "File too large". The error file opened below counts as a
      // written file too.
      rlimit limit{limitBytes, limitBytes};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    // The scenario file is there only if the row's prepare wrote it. In that mode dataDir is not
    // passed on, so the script has to name the folder itself. The cast gives the variadic call a
    // terminator of pointer type.
    if (fs::exists(scenario))
      execl(PC_GAME_PROGRAM, PC_GAME_PROGRAM, "--scenario", scenario.c_str(), static_cast<char*>(nullptr));
    else
      // The city builds and writes its navmesh cache in its first frame.
      execl(PC_GAME_PROGRAM, PC_GAME_PROGRAM, "--headless", "--scene", "GamePlay", "--frames", "3", "--dt",
            "0.02", "--data-dir", dataDir.c_str(), static_cast<char*>(nullptr));
    // Reached only if exec failed. _exit skips the exit handlers and the buffered output copied
    // from the test process, which would otherwise run or appear twice.
    _exit(127);
  }
  GameRun run;
  int status = 0;
  waitpid(child, &status, 0);
  // A death by signal stays apart from an ordinary exit: signal 9 gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = test::ReadBytes(errFile);
  return run;
}

// The child has exited and been waited for, so its id belongs to no running process until the
// system hands it out again.
pid_t DeadPid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// Searches subfolders as well and matches names such as "store.db.tmp-123". A folder that cannot
// be opened gives an empty range through the error code, and so false.
bool AnyTempFile(const fs::path& folder) {
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) return true;
  return false;
}

// One fault and the messages expected from it. prepare runs in the test process before the game
// starts, so whatever it captures can stay in force during the run.
struct FaultCase {
  const char* name;
  // Prepares the data folder under `root`, returns the --data-dir to use.
  std::function<fs::path(const fs::path& root)> prepare;
  // In bytes; 0 leaves the size of files unlimited.
  rlim_t limitBytes;
  std::vector<const char*> logged;     // parts of lines the game must log
  std::vector<const char*> notLogged;  // and must not
  int sameLinesAtMost = 0;             // > 0: lines holding the first `logged` part
};

// Each row once killed the game, stopped it or lost data silently. Now the game
// plays on, says what went wrong in one line, and leaves no half-written files.
TEST(FilesUnderFaultsTest, TheGamePlaysOnAndSaysWhatWentWrong) {
  test::TempFolder scratch("pc-faults");
  // Declared ahead of the table because one row's lambda captures it by reference, and kept
  // outside prepare because the lock must last while the game runs.
  std::unique_ptr<DataFolderLock> held;
  const FaultCase cases[] = {
      {"a file-size limit while writing the navmesh cache",
       [](const fs::path& root) { return root / "data"; },
       20 * 1024,
       {"NavMesh: cache not written", "File too large", "Stopped after 3 frames"},
       {}},
      {"a full disk under many store writes",
       [](const fs::path& root) {
         // The start step comes first without a comma; 300 store steps follow, each with its own
         // leading comma, setting Cash to 0 up to 299.
         std::string steps =
             R"({"do": "start", "scene": "Empty", "dataDir": ")" + (root / "data").string() + "\"}";
         for (int i = 0; i < 300; ++i)
           steps += R"(, {"do": "store", "set": {"Cash": )" + std::to_string(i) + "}}";
         // The file name must match the one that the loop below passes to RunGame, or the game
         // would run without the script.
         test::WriteBytes(root / "scenario.json", "{\"steps\": [" + steps + "]}");
         return root / "data";
       },
       48 * 1024,
       {"Store write of key \"Cash\" failed", "(repeated "},
       {},
       2},
      {"unfinished files of a killed run",
       [](const fs::path& root) {
         fs::create_directories(root / "data" / "navmesh");
         // Two leftovers at different depths, both named after processes that have ended, make up
         // the 2 in the expected message.
         test::WriteBytes(root / "data" / "navmesh" / ("navmesh.bin.tmp-" + std::to_string(DeadPid())),
                          "half");
         test::WriteBytes(root / "data" / ("store.db.tmp-" + std::to_string(DeadPid())), "half");
         return root / "data";
       },
       0,
       {"Removed 2 unfinished files"},
       {}},
      {"another game holds the folder",
       [&held](const fs::path& root) {
         fs::create_directories(root / "data");
         std::string error;
         // This process owns the lock, so the game finds the folder taken by somebody else.
         held = DataFolderLock::Acquire(root / "data", &error);
         return root / "data";
       },
       0,
       {"Store locked, progress is kept in memory only", "Stopped after 3 frames"},
       {}},
      {"a data folder under a regular file",
       [](const fs::path& root) {
         // No folder can be created beneath a regular file, so the path returned here cannot come
         // into being.
         test::WriteBytes(root / "file", "x");
         return root / "file" / "data";
       },
       0,
       {"Data folder unavailable, progress is kept in memory only", "Stopped after 3 frames"},
       {}},
      {"a settings file with good and bad lines",
       [](const fs::path& root) {
         fs::create_directories(root / "data");
         test::WriteBytes(
             root / "data" / "settings.txt",
             "storePageUrl = https://store.example/x\ncolour = red\ndemoDriver = yes\nno equals\n");
         return root / "data";
       },
       0,
       {"unknown setting 'colour'", "'demoDriver' must be 0 or 1", "line 4: expected key = value",
        "Stopped after 3 frames"},
       {}},
      {"a settings file too large to be ours",
       [](const fs::path& root) {
         fs::create_directories(root / "data");
         // 102400 bytes, above the limit of 65536 named in the message.
         test::WriteBytes(root / "data" / "settings.txt", std::string(100 * 1024, '#'));
         return root / "data";
       },
       0,
       {"is larger than 65536 bytes; it is ignored", "Stopped after 3 frames"},
       {}},
  };
  int n = 0;
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder per row keeps the leftovers of one fault out of the next. The error file uses the
    // same number but lies outside the row's folder.
    fs::path root = scratch.Path() / std::to_string(++n);
    fs::create_directories(root);
    fs::path dataDir = c.prepare(root);
    GameRun run =
        RunGame(dataDir, root / "scenario.json", c.limitBytes, scratch.Path() / ("err" + std::to_string(n)));
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* part : c.logged)
      EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << run.err;
    for (const char* part : c.notLogged) EXPECT_EQ(run.err.find(part), std::string::npos) << part;
    if (c.sameLinesAtMost > 0) {
      int lines = 0;
      // Counts occurrences of the first expected part. Of up to 300 failures two may show: the
      // first line and the one with the repeat count.
      for (size_t at = run.err.find(c.logged[0]); at != std::string::npos;
           at = run.err.find(c.logged[0], at + 1))
        ++lines;
      EXPECT_LE(lines, c.sameLinesAtMost) << run.err;
    }
    // Skipped for the row whose data folder cannot exist.
    if (fs::is_directory(dataDir)) {
      EXPECT_FALSE(AnyTempFile(dataDir)) << "no half-written file is left";
    }
    // Frees the folder before the next row; it does nothing when no lock is held.
    held.reset();
  }
}

// The console in a child process whose standard error is a file.
std::string ConsoleOf(const std::function<void()>& logLines, const fs::path& file) {
  pid_t child = fork();
  if (child == 0) {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    Log::SetConsoleEnabled(true);
    logLines();
    // _exit runs no destructors, so a repeat count still pending at the end of the lines has to be
    // written here.
    Log::Flush();
    _exit(0);
  }
  waitpid(child, nullptr, 0);
  return test::ReadBytes(file);
}

TEST(FilesUnderFaultsTest, RepeatedLogLinesAreCountedOnTheConsoleAndEachReachesTheSinks) {
  test::TempFolder scratch("pc-log");
  const struct {
    const char* name;
    std::function<void()> lines;
    std::string console;
  } cases[] = {
      {"a failing disk",
       [] {
         // The first of the 297 lines is printed as it is and the other 296 are counted.
         for (int i = 0; i < 297; ++i) Log::Error("Store write failed (disk full)");
       },
       "[error] Store write failed (disk full)\n[error] Store write failed (disk full) (repeated 296 "
       "times)\n"},
      {"a different line ends the run",
       [] {
         // The "b" closes the run, so the count comes out before it and the last "a" starts afresh
         // without one.
         Log::Warning("a");
         Log::Warning("a");
         Log::Warning("a");
         Log::Info("b");
         Log::Warning("a");
       },
       "[warning] a\n[warning] a (repeated 2 times)\n[info] b\n[warning] a\n"},
      {"the same text at another level is another line",
       [] {
         Log::Info("x");
         Log::Error("x");
       },
       "[info] x\n[error] x\n"},
      {"a single line has no count", [] { Log::Info("once"); }, "[info] once\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConsoleOf(c.lines, scratch.Path() / "console"), c.console);
  }
  bool console = true;
  Log::SetConsoleEnabled(false);
  // Created before the lines are logged. On the console these five would shrink to two lines, but
  // the capture has to count 5.
  LogCapture capture;
  for (int i = 0; i < 5; ++i) Log::Error("same");
  EXPECT_EQ(capture.Count("same"), 5) << "a capture sees every line";
  Log::SetConsoleEnabled(console);
}

}  // namespace
}  // namespace pc
