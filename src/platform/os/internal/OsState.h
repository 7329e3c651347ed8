#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/os/Screen.h"
#include "platform/os/UrlOpener.h"

namespace pc::internal {

// What Screen and Application remember. One set for the process; an OsSystem puts it
// back to these defaults when it is installed and when it goes.
struct OsState {
  int sleepTimeout = SleepTimeout::SystemSetting;
  int width = 1920;
  int height = 1080;
  float dpi = 96.0f;
  std::vector<std::string> openedUrls;
  int quitRequests = 0;
  std::string platform;
  std::unique_ptr<UrlOpener> opener;
};

OsState& TheOsState();
void ResetOsState();

}  // namespace pc::internal
