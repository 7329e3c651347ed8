#include "app/SceneRegistry.h"

#include "content/GamePlayScene.h"
#include "content/Settings.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/input/ScriptedInput.h"
#include "platform/os/OsSystem.h"
#include "platform/render/Graphics.h"
#include "platform/render/RenderSystem.h"

namespace pc {

void RegisterScenes(SceneManager& scenes) {
  GamePlayScene::Register(scenes);
  // An empty scene for smoke runs of the engine alone.
  scenes.Register("Empty", [](Scene& scene) { scene.CreateObject("Root"); });
}

// The menu comes with its own issue; until then the game opens in the city.
std::string FirstSceneName() { return GamePlayScene::kName; }

void AddSystems(Runtime& runtime, const AppOptions& options) {
  // Input first: it polls at the start of the frame. Headless runs read scripted
  // input (scenarios, the self-driving demo); the window backend replaces it.
  runtime.AddSystem<InputSystem>();
  if (options.headless) ScriptedInput::Install();
  runtime.AddSystem<AudioSystem>();
  runtime.AddSystem<OsSystem>();
  RenderSystem::Ensure();
}

void ApplySettings(const std::map<std::string, std::string>& settings) {
  for (const auto& [key, value] : settings) {
    if (key == "GraphicsTier") {
      // The device's tier: the traffic's level of detail reads it.
      if (auto tier = Graphics::ParseTier(value)) {
        Graphics::SetActiveTier(*tier);
      } else {
        Log::Warning("GraphicsTier '" + value + "' is not low, medium or high; ignored");
      }
      continue;
    }
    if (!Settings::Override(key, value)) Log::Warning("Unknown setting '" + key + "' ignored");
  }
}

}  // namespace pc
