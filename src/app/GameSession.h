#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/AppOptions.h"
#include "platform/core/Runtime.h"
#include "platform/files/DataFolder.h"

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
  // Never fails: without a usable folder, or when another game holds the
  // folder, the game plays with a store in memory and says so in one log line.
  StartResult OpenData(const AppOptions& options);
  // Seeds, creates the runtime and its systems, registers the scenes and loads `scene`.
  StartResult Start(const AppOptions& options, const std::map<std::string, std::string>& settings);

  // The settings file read at start-up from the data folder (Settings::Load caps its size).
  static constexpr const char* kSettingsFileName = "settings.txt";

  GameSession() = default;
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  Runtime* runtime() const { return mRuntime.get(); }
  const std::filesystem::path& dataFolder() const { return mDataFolder; }

 private:
  void LoadSettingsFile() const;

  std::filesystem::path mDataFolder;
  std::unique_ptr<DataFolderLock> mLock;
  std::unique_ptr<Runtime> mRuntime;
};

}  // namespace pc
