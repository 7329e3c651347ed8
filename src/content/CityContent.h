#pragma once

#include <filesystem>
#include <vector>

#include "city/CityMap.h"
#include "city/MapLoader.h"
#include "platform/math/Vector3.h"
#include "traffic/MapTrafficData.h"

namespace pc {

class Scene;
class SceneObject;

// What BuildCity placed, for the scene builder to hook the game's own
// components onto: the traffic network for the traffic manager, the water
// volumes for the fall-into-water check, the respawn points for the controller,
// the props for the prop registry. The pointers are valid while the scene lives.
struct CityObjects {
  SceneObject* root = nullptr;
  // The network's records, lanes pointing at their curves under root/"Traffic".
  MapTrafficData traffic;
  // One per map surface: mesh (surface and markings) and mesh collider on the surface's layer.
  std::vector<SceneObject*> surfaces;
  // Buildings, the tunnel's shell, the pier's structure, boundary walls: layer
  // "Buildings", box collider.
  std::vector<SceneObject*> buildings;
  // Wedges on layer "Ramp" tagged "Booster", each with a trigger "Boost" (tag
  // "Booster") over its top where the ramp kicks the car.
  std::vector<SceneObject*> ramps;
  // Trigger boxes tagged "GravityTrigger".
  std::vector<SceneObject*> gravityZones;
  // Trigger boxes on layer "Water" tagged "Water", with a drawn surface.
  std::vector<SceneObject*> water;
  std::vector<SceneObject*> respawnPoints;
  // Trigger spheres on layer "Pickup" tagged "Pickup".
  std::vector<SceneObject*> pickups;
  // Cones, barrels and crates on layer "Props": collider, renderer, rigid body and
  // UnfreezeOnCollision on their own object, asleep and hidden until the
  // UnfreezeManager on their group "Props" shows them.
  std::vector<SceneObject*> props;
  // Where the player's car starts. [Units: m, degrees]
  Vector3 playerStart;
  float playerYaw = 0.0f;
};

// The baked city shipped with the game: $PC_ASSET_DIR/city.json when that
// variable is set, else assets/city.json of the source tree this game was built from.
std::filesystem::path CityMapPath();

// Reads and checks a baked city (see MapLoader): on any fault `ok` is false,
// `error` names the file and the place, and nothing of the map is returned.
MapLoadResult LoadCityMap(const std::filesystem::path& path = CityMapPath());

// Places a checked city in the scene being built, under one root "City" at the
// origin: road and ground surfaces with meshes and colliders on their layers,
// the lane network, buildings, ramps, gravity zones, water, respawn points,
// pickups and props; and, on the root, the navigation mesh of the drivable
// surface (CityNavigation), active while the city is in the scene.
CityObjects BuildCity(Scene& scene, const CityMap& map);

// The city's draw distances on the driving camera (a LimitRenderDistance):
// buildings, props and pickups each stop drawing at their own distance.
void AddCityDrawDistances(SceneObject& camera);

// The prop registry's operations by name ("UnfreezeManager",
// "ShowAllPhysicalObjects", "HideAllPhysicalObjects") for scripted scenarios.
void RegisterPropOperations();

}  // namespace pc
