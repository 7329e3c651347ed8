#pragma once

#include <vector>

namespace pc {

class Scene;
class SceneManager;
struct GarageCar;

// The first scene "Garage": the main menu and the garage. A lit showroom (floor,
// walls, ceiling lamps) with a turntable carrying the ten display cars of the
// car table in garage order, one shown at a time, each with its light bar
// flashing and no sound; the menu's controller MainMenu_handler with its panels
// (start, menu, garage, quit, loading, advert, rate to unlock), the message box,
// and the cash and video read-outs; and the advert and promotion managers.
class GarageScene {
 public:
  static constexpr const char* kName = "Garage";

  // Registers the builder under "Garage", and the controller's operations by
  // name ("MainMenu_handler.Next" ...) for scenarios.
  static void Register(SceneManager& scenes);
  static void Build(Scene& scene);
  // What the garage offers for each car of the car table, in its order.
  static std::vector<GarageCar> Offers();
};

}  // namespace pc
