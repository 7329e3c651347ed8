#include "app/SceneRegistry.h"

#include "platform/core/Engine.h"

namespace pc {

void RegisterScenes(SceneManager& scenes) {
  // Until the menu and the city are in, the game opens an empty scene.
  scenes.Register("Empty", [](Scene& scene) { scene.CreateObject("Root"); });
}

std::string FirstSceneName() { return "Empty"; }

}  // namespace pc
