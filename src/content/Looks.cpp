/*
 * Turns a bare scene object into a visible box or coin, by adding a renderer with a generated mesh
 * and plain material, or into the main camera.
 */
#include "content/Looks.h"

#include <memory>

#include "platform/core/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/MeshBuilder.h"
#include "platform/render/MeshRenderer.h"

namespace pc {

namespace {

// Each call makes a new material, so objects coloured here never share one.
std::shared_ptr<Material> Paint(const SceneObject& object, Color color) {
  return std::make_shared<Material>(object.name(), color);
}

}  // namespace

void Looks::AddBox(SceneObject& object, const Vector3& size, Color color) {
  object.AddComponent<MeshRenderer>(MeshBuilder::Box(size), Paint(object, color));
}

// The thickness stays 0.1 whatever the radius.
void Looks::AddCoin(SceneObject& object, float radius, Color color) {
  object.AddComponent<MeshRenderer>(MeshBuilder::Cylinder(radius, 0.1f, 16, Axis::Z), Paint(object, color));
}

// Position and aim are left to the caller.
void Looks::AddCamera(SceneObject& object) {
  object.SetTag("MainCamera");
  object.AddComponent<Camera>();
}

}  // namespace pc
