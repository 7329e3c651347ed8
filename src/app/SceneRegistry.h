#pragma once

#include <string>

namespace pc {

class SceneManager;

// Registers every scene of the game with its builder.
void RegisterScenes(SceneManager& scenes);
// The scene the game opens with.
std::string FirstSceneName();

}  // namespace pc
