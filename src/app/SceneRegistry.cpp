#include "app/SceneRegistry.h"

#include "platform/core/Engine.h"

namespace pc {

void RegisterScenes(SceneManager& scenes) {
  // Until the menu and the city are in, the game opens an empty scene.
  scenes.Register("Empty", [](Scene& scene) { scene.CreateObject("Root"); });
}

std::string FirstSceneName() { return "Empty"; }

void AddSystems(Runtime& runtime, const AppOptions& options) {
  (void)runtime;
  (void)options;
}

void ApplySettings(const std::map<std::string, std::string>& settings) {
  for (const auto& [key, value] : settings) Log::Warning("Unknown setting '" + key + "' ignored");
}

}  // namespace pc
