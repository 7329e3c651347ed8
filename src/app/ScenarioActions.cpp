#include "app/ScenarioActions.h"

#include "platform/core/Engine.h"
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
  return {};
}

void ScenarioActions::BeforeFrame() {}

}  // namespace pc
