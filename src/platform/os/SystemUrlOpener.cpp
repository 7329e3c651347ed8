/*
 * Opens addresses by starting a helper program and tracking its child processes. Open first
 * collects children that have ended, then checks the address, spawns the program and keeps the pid
 * until waitpid settles it.
 */
#include "platform/os/SystemUrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/os/Application.h"

extern char** environ;

namespace pc {

SystemUrlOpener::SystemUrlOpener(std::string program) : mProgram(std::move(program)) {}

SystemUrlOpener::~SystemUrlOpener() {
  ReapFinished();
}

bool SystemUrlOpener::Open(const std::string& url) {
  ReapFinished();
  if (!Application::IsOpenableURL(url)) {
    Log::Warning("The system opener takes only plain http and https addresses; refused one");
    return false;
  }
  // The address is one argv entry of the program itself: nothing parses it on the way.
  std::string program = mProgram;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  int err = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  // posix_spawnp returns the error number itself. Success means only that the child was started,
  // not that it opened the address.
  if (err != 0) {
    Log::Error("OpenURL could not start " + mProgram + ": " + std::strerror(err));
    return false;
  }
  mChildren.push_back(pid);
  return true;
}

// WNOHANG gives 0 for a child still running, which stays listed; ECHILD means there is nothing
// left to wait for.
void SystemUrlOpener::ReapFinished() {
  std::erase_if(mChildren, [](int pid) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

void SystemUrlOpener::WaitForChildren() {
  for (int pid : mChildren) {
    int status = 0;
    // Waits again when a signal interrupts the call.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  mChildren.clear();
}

}  // namespace pc
