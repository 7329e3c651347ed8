// The render side of the test car, apart from its colliders.
#include "TrafficVehicleWorld.h"
#include "platform/render/MeshRenderer.h"

namespace pc::test {

void AddCarBodyLook(SceneObject& shell, AICarHandler& handler) {
  auto paint = std::make_shared<Material>("Paint", Color::red());
  auto glass = std::make_shared<Material>("Glass", Color(0.2f, 0.3f, 0.4f, 1.0f));
  MeshRenderer& renderer = shell.AddComponent<MeshRenderer>();
  renderer.SetMaterials({paint, glass});
  handler.VehicleBodyRenderer = renderer;
}

}  // namespace pc::test
