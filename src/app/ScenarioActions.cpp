#include "app/ScenarioActions.h"

#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/input/Key.h"
#include "platform/input/ScriptedInput.h"
#include "platform/ui/UI.h"

namespace pc {

namespace {

using nlohmann::json;

// A UI button by its object's name, in the active scene then among the survivors.
UIButton* FindButton(const std::string& name) {
  SceneManager& scenes = SceneManager::Get();
  for (Scene* scene : {scenes.activeScene(), &scenes.persistentScene()}) {
    if (!scene) continue;
    for (SceneObject* o : scene->Objects())
      if (o->name() == name && !o->destroying())
        if (auto* b = o->GetComponent<UIButton>()) return b;
  }
  return nullptr;
}

// The scripted input of the running game (headless runs always have one).
ScriptedInput* Scripted() {
  InputSystem* input = InputSystem::Current();
  return input ? dynamic_cast<ScriptedInput*>(input->backend()) : nullptr;
}

}  // namespace

ScenarioActions::Outcome ScenarioActions::Run(const std::string& what, const json& step) {
  if (what == "button") {
    if (!step.contains("name") || !step["name"].is_string()) return {true, "'name' must be a text"};
    std::string name = step["name"].get<std::string>();
    UIButton* button = FindButton(name);
    if (!button) return {true, "there is no button '" + name + "'"};
    // A hidden or disabled button ignores the press, as it would for a player.
    if (!button->Press()) Log::Info("Scenario: button " + name + " is not pressable; nothing happened");
    return {true, {}};
  }
  if (what == "press" || what == "hold" || what == "release") {
    if (!step.contains("key") || !step["key"].is_string()) return {true, "'key' must be a key name"};
    std::string name = step["key"].get<std::string>();
    std::optional<Key> key = KeyFromName(name);
    if (!key) return {true, "there is no key '" + name + "'"};
    ScriptedInput* input = Scripted();
    if (!input) return {true, "the game is not reading scripted input"};
    if (what == "press") {
      input->Press(*key);
    } else if (what == "release") {
      input->Release(*key);
    } else if (step.contains("frames")) {
      input->HoldFrames(*key, step["frames"].get<int>());
    } else if (step.contains("seconds")) {
      input->HoldSeconds(*key, step["seconds"].get<float>());
    } else {
      input->Hold(*key);
    }
    return {true, {}};
  }
  return {};
}

void ScenarioActions::BeforeFrame() {}

}  // namespace pc
