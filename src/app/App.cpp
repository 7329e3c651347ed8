#include "app/App.h"

#include <chrono>
#include <thread>

#include "app/SceneRegistry.h"
#include "platform/core/Engine.h"
#include "platform/files/DataFolder.h"
#include "platform/store/KeyValueStore.h"

namespace pc {

namespace {

constexpr float kRealtimeFrame = 1.0f / 60.0f;

bool OpenStore(const AppOptions& options) {
  DataFolderResult folder = ResolveDataFolder(options.dataDir);
  if (!folder.ok) {
    Log::Error("Data folder unavailable: " + folder.error);
    return false;
  }
  SetDataFolder(folder.path);
  StoreOpenResult store = KeyValueStore::Default().Open(folder.path / KeyValueStore::kDefaultFileName);
  if (!store.ok) Log::Error("Store unavailable, progress is kept in memory only: " + store.error);
  return true;
}

}  // namespace

int RunApp(const AppOptions& options) {
  Random::Seed(options.seed);
  if (!OpenStore(options)) return 1;

  Runtime runtime;
  RegisterScenes(runtime.scenes());
  std::string first = options.scene.empty() ? FirstSceneName() : options.scene;
  if (!runtime.scenes().LoadSceneImmediate(first)) {
    Log::Error("Could not start scene '" + first + "'");
    return 1;
  }
  Log::Info("Started scene " + first + (options.headless ? " (headless)" : ""));

  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  while (!runtime.quitRequested()) {
    if (options.frames > 0 && Time::frameCount() >= options.frames) break;
    if (options.seconds > 0 && Time::unscaledTime() >= options.seconds - 1e-6) break;
    float dt = options.fixedFrameTime;
    if (dt <= 0.0f) {
      // Real time: pace to 60 frames a second and hand the loop the time that really passed.
      auto target = last + std::chrono::duration<float>(kRealtimeFrame);
      std::this_thread::sleep_until(target);
      auto now = Clock::now();
      dt = std::chrono::duration<float>(now - last).count();
      last = now;
    }
    runtime.Step(dt);
  }
  Log::Info("Stopped after " + std::to_string(Time::frameCount()) + " frames");
  return 0;
}

}  // namespace pc
