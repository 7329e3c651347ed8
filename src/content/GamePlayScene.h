#pragma once

namespace pc {

class Scene;
class SceneManager;

// The driving scene "GamePlay": the ground, the controller with the player cars,
// the camera, the driving screen and its dialogs, cash pickups, water with its
// respawn points, and the managers of traffic, adverts, promotion and props.
class GamePlayScene {
 public:
  static constexpr const char* kName = "GamePlay";

  // Registers the builder under "GamePlay", and the controller's operations by
  // name ("GameManager.Quit" ...) for scenarios and bindings.
  static void Register(SceneManager& scenes);
  static void Build(Scene& scene);
  // The drivable ground with its "Road" layer; the city replaces it.
  static void BuildGround(Scene& scene);
};

}  // namespace pc
