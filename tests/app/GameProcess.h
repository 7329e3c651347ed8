#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace pc::test {

// What one run of the game program left: its exit status and what it wrote.
struct GameRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The game as a process of its own (one run, one fresh set of singletons), with
// `arguments` on its command line; standard output and error are kept in
// `folder` as out.txt and err.txt.
inline GameRun RunGame(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
  const std::filesystem::path outFile = folder / "out.txt", errFile = folder / "err.txt";
  pid_t child = fork();
  if (child == 0) {
    if (!std::freopen(outFile.c_str(), "w", stdout) || !std::freopen(errFile.c_str(), "w", stderr))
      _exit(126);
    std::vector<char*> argv{const_cast<char*>(PC_GAME_PROGRAM)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(PC_GAME_PROGRAM, argv.data());
    _exit(127);
  }
  GameRun run;
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadBytes(outFile);
  run.err = ReadBytes(errFile);
  return run;
}

}  // namespace pc::test
