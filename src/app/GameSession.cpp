#include "app/GameSession.h"

#include "app/SceneRegistry.h"
#include "platform/core/Engine.h"
#include "platform/files/DataFolder.h"
#include "platform/store/KeyValueStore.h"

namespace pc {

GameSession::StartResult GameSession::OpenData(const AppOptions& options) {
  DataFolderResult folder = ResolveDataFolder(options.dataDir);
  if (!folder.ok) return {false, "data folder unavailable: " + folder.error};
  mDataFolder = folder.path;
  SetDataFolder(folder.path);
  StoreOpenResult store = KeyValueStore::Default().Open(folder.path / KeyValueStore::kDefaultFileName);
  if (!store.ok) Log::Error("Store unavailable, progress is kept in memory only: " + store.error);
  return {true, {}};
}

GameSession::StartResult GameSession::Start(const AppOptions& options,
                                            const std::map<std::string, std::string>& settings) {
  Random::Seed(options.seed);
  ApplySettings(settings);
  mRuntime.reset();
  mRuntime = std::make_unique<Runtime>();
  AddSystems(*mRuntime, options);
  RegisterScenes(mRuntime->scenes());
  std::string first = options.scene.empty() ? FirstSceneName() : options.scene;
  if (!mRuntime->scenes().HasScene(first)) return {false, "there is no scene '" + first + "'"};
  if (!mRuntime->scenes().LoadSceneImmediate(first)) return {false, "scene '" + first + "' could not be started"};
  ApplySceneSettings(settings);
  return {true, {}};
}

}  // namespace pc
