#pragma once

namespace pc {

class Scene;
class SceneManager;

// "AdTest": a test scene for the adverts. An advert manager (the build's ids) and
// the debug panel AdTestPanel, whose buttons call the manager's operations, and
// "SceneLoad", which goes on to the city. Reached with `--scene AdTest`.
struct AdTestScene {
  static constexpr const char* kName = "AdTest";
  static void Build(Scene& scene);
  static void Register(SceneManager& scenes);
};

}  // namespace pc
