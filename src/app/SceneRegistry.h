#pragma once

#include <map>
#include <string>
#include <string_view>

#include "app/AppOptions.h"

namespace pc {

class SceneManager;
class Runtime;

// Registers every scene of the game with its builder.
void RegisterScenes(SceneManager& scenes);
// Why `argument` does not fit the parameter of that public operation (an id too
// large for its type, a text where a number belongs); empty when it fits.
std::string CheckOperationArgument(std::string_view typeName, std::string_view operation,
                                   const std::string& argument);
// The scene the game opens with.
std::string FirstSceneName();
// Registers the engine systems (AddEngineSystems) and, headless, scripted input.
void AddSystems(Runtime& runtime, const AppOptions& options);
// Installs the advert network the settings choose (Settings::adNetwork) for this run.
void InstallAdNetwork(const AppOptions& options);
// Overrides build settings by name before the scenes are built.
void ApplySettings(const std::map<std::string, std::string>& settings);
// Overrides authored settings of the scene just loaded (the traffic manager's
// TrafficActionWhenHit and the like), before its first frame.
void ApplySceneSettings(const std::map<std::string, std::string>& settings);
// True for a setting ApplySceneSettings takes.
bool IsSceneSetting(const std::string& key);

}  // namespace pc
