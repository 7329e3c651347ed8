#pragma once

#include <string>
#include <vector>

#include "platform/os/UrlOpener.h"

namespace pc {

// The desktop's opener: runs `program url` (xdg-open by default, found on PATH) as a
// child process with the address as its one argument — no shell is involved, so no
// character of the address is ever interpreted. It refuses, with a log line, anything
// that is not an http or https address of printable characters. Children are reaped
// on later opens and when the opener goes.
class SystemUrlOpener : public UrlOpener {
 public:
  explicit SystemUrlOpener(std::string program = "xdg-open");
  ~SystemUrlOpener() override;
  SystemUrlOpener(const SystemUrlOpener&) = delete;
  SystemUrlOpener& operator=(const SystemUrlOpener&) = delete;

  bool Open(const std::string& url) override;
  // Blocks until every child started so far has ended (tests, shutdown).
  void WaitForChildren();
  const std::string& program() const { return mProgram; }

 private:
  void ReapFinished();
  std::string mProgram;
  std::vector<int> mChildren;
};

}  // namespace pc
