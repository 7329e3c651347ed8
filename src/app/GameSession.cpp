#include "app/GameSession.h"

#include "app/SceneRegistry.h"
#include "content/Settings.h"
#include "platform/core/Engine.h"
#include "platform/files/DataFolder.h"
#include "platform/store/KeyValueStore.h"

namespace pc {

GameSession::StartResult GameSession::OpenData(const AppOptions& options) {
  KeyValueStore::Default().Close();
  DataFolderResult folder = ResolveDataFolder(options.dataDir);
  if (!folder.ok) {
    Log::Error("Data folder unavailable, progress is kept in memory only: " + folder.error);
    return {true, {}};
  }
  std::string lockError;
  mLock = DataFolderLock::Acquire(folder.path, &lockError);
  if (!mLock) {
    // The other game owns the folder, its store and its caches; this one touches none of them.
    Log::Warning("Store locked, progress is kept in memory only: " + lockError);
    return {true, {}};
  }
  mDataFolder = folder.path;
  SetDataFolder(folder.path);
  if (int removed = RemoveStaleTempFiles(folder.path); removed > 0)
    Log::Info("Removed " + std::to_string(removed) + " unfinished files left by an earlier run in " +
              folder.path.string());
  StoreOpenResult store = KeyValueStore::Default().Open(folder.path / KeyValueStore::kDefaultFileName);
  if (!store.ok) Log::Error("Store unavailable, progress is kept in memory only: " + store.error);
  return {true, {}};
}

GameSession::~GameSession() {
  mRuntime.reset();
  // The store is closed while the folder is still ours, before the lock goes.
  if (mLock) KeyValueStore::Default().Close();
}

void GameSession::LoadSettingsFile() const {
  if (mDataFolder.empty()) return;
  std::filesystem::path file = mDataFolder / kSettingsFileName;
  std::error_code ec;
  // No file (or a folder, a pipe, a device of that name): the compiled-in settings.
  if (!std::filesystem::is_regular_file(file, ec)) return;
  Settings::Load(file);  // logs each line it cannot use and keeps the others
}

GameSession::StartResult GameSession::Start(const AppOptions& options,
                                            const std::map<std::string, std::string>& settings) {
  Random::Seed(options.seed);
  // The file in the data folder first; the command line and scenario settings override it.
  LoadSettingsFile();
  ApplySettings(settings);
  Settings::ApplyKeyBindings(Settings::Current());
  mRuntime.reset();
  mRuntime = std::make_unique<Runtime>();
  AddSystems(*mRuntime, options);
  RegisterScenes(mRuntime->scenes());
  std::string first = options.scene.empty() ? FirstSceneName() : options.scene;
  if (!mRuntime->scenes().HasScene(first)) return {false, "there is no scene '" + first + "'"};
  if (!mRuntime->scenes().LoadSceneImmediate(first))
    return {false, "scene '" + first + "' could not be started"};
  ApplySceneSettings(settings);
  return {true, {}};
}

}  // namespace pc
