#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/AppOptions.h"
#include "platform/core/Runtime.h"

namespace pc {

// One run of the game: the data folder and its store, the seed, the settings,
// a runtime with its systems and every scene registered. The app and the
// scenario runner start the game the same way through it.
class GameSession {
 public:
  struct StartResult {
    bool ok = false;
    std::string error;
  };

  // Opens the store in the data folder (`--data-dir`, else the user's folder).
  StartResult OpenData(const AppOptions& options);
  // Seeds, creates the runtime and its systems, registers the scenes and loads `scene`.
  StartResult Start(const AppOptions& options, const std::map<std::string, std::string>& settings);

  Runtime* runtime() const { return mRuntime.get(); }
  const std::filesystem::path& dataFolder() const { return mDataFolder; }

 private:
  std::filesystem::path mDataFolder;
  std::unique_ptr<Runtime> mRuntime;
};

}  // namespace pc
