#pragma once

#include <string>

namespace pc {

class Scene;
class SceneObject;

// The interface as text, one line per object that carries a widget, indented by
// depth: what a player would see (showing or hidden, texts, fills, tints, pictures)
// and what each button would call. Scenario runs and failing tests print it.
//
//   GamePlayPanel: showing panel
//     CashText: showing text "100 $"
//     FuelGauge: showing image sprite=fuel fill=0.5 tint=(1, 1, 1, 1)
//     Pause: showing button -> GameManager.Pause_Resume
class UIDump {
 public:
  static std::string Describe(const SceneObject& root);
  // Every root object of the scene in creation order.
  static std::string Describe(const Scene& scene);
  // The widgets of one object on one line, without its children.
  static std::string DescribeObject(const SceneObject& object);
};

}  // namespace pc
