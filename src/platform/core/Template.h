#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace pc {

class SceneObject;
class SceneNode;
class Scene;
class Component;

// An authored recipe for an object (a prefab): Instantiate runs it to build a
// new object with its children and components. Cheap to copy; read only.
class Template {
 public:
  using Builder = std::function<void(SceneObject& root)>;
  Template() = default;
  Template(std::string name, Builder build);

  bool valid() const { return static_cast<bool>(mDef); }
  explicit operator bool() const { return valid(); }
  const std::string& name() const;
  void Build(SceneObject& root) const;

  // An inert copy that never wakes and belongs to no scene, for reading the
  // template's authored settings (its components) without instantiating it.
  SceneObject& Prototype() const;

  bool operator==(const Template& o) const { return mDef == o.mDef; }

 private:
  struct Def;
  std::shared_ptr<Def> mDef;
};

// Builds an object from a template in the scene being loaded (during a scene
// builder) or else the active scene, placed at a world pose, and wakes its
// components at once when that scene is running.
SceneObject& Instantiate(const Template& t, const Vector3& position, const Quaternion& rotation,
                         SceneNode* parent = nullptr);
SceneObject& Instantiate(const Template& t, SceneNode* parent = nullptr);

// Destruction is deferred to the end of the frame (or after `delay` seconds on the scaled clock).
void Destroy(SceneObject& obj, float delay = 0.0f);
void Destroy(Component& c);

}  // namespace pc
