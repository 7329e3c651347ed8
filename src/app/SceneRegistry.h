#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/AppOptions.h"

namespace pc {

class SceneManager;
class Runtime;

// Registers every scene of the game with its builder.
void RegisterScenes(SceneManager& scenes);
// The arguments of a call to a public operation, checked against its parameters.
struct OperationArguments {
  // Why they do not fit (too many or too few, an id too large for its type, a
  // text where a number belongs); empty when they fit.
  std::string error;
  // The one argument text the registered operation reads (Operations::Invoke).
  std::string packed;
};
// Checks each argument against its parameter: whole numbers within 32 bits,
// finite numbers within the float range, or texts. Operations without a known
// parameter list take their arguments as one text, as they come.
OperationArguments CheckOperationArguments(std::string_view typeName, std::string_view operation,
                                           const std::vector<std::string>& arguments);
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
