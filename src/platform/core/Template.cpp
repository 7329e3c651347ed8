/*
 * Copies of a template share one definition, whose builder function is run on a fresh root object
 * whenever a new one is wanted. Instantiate creates that root in a scene, runs the builder with
 * waking held back, then wakes what was made. Prototype runs the same builder in a private scene.
 * Destroy only queues the removal, with the scheduler or with the object's scene.
 */
#include "platform/core/Template.h"

#include "platform/core/Runtime.h"
#include "platform/core/Scene.h"

namespace pc {

struct Template::Def {
  std::string name;
  Builder build;
  std::unique_ptr<Scene> prototypeScene;
  SceneObject* prototype = nullptr;
};

Template::Template(std::string name, Builder build) : mDef(std::make_shared<Def>()) {
  mDef->name = std::move(name);
  mDef->build = std::move(build);
}

const std::string& Template::name() const {
  static const std::string empty;
  return mDef ? mDef->name : empty;
}

void Template::Build(SceneObject& root) const {
  if (mDef && mDef->build) mDef->build(root);
}

// Built on first use and kept in the shared definition, so copies of the template return the same
// object. Call it only on a valid template, since mDef is dereferenced unchecked.
SceneObject& Template::Prototype() const {
  if (!mDef->prototype) {
    mDef->prototypeScene = std::make_unique<Scene>("<prototype " + mDef->name + ">");
    mDef->prototype = &mDef->prototypeScene->CreateObject(mDef->name);
    Build(*mDef->prototype);
  }
  return *mDef->prototype;
}

SceneObject& Instantiate(const Template& t, const Vector3& position, const Quaternion& rotation,
                         SceneNode* parent) {
  Scene& scene =
      parent && parent->owner().scene() ? *parent->owner().scene() : SceneManager::Get().TargetScene();
  // A counter, not a flag, because a builder may call Instantiate itself: the inner call takes it
  // from 2 back to 1 and leaves waking to the outer one.
  ++scene.mSuspendWake;
  size_t firstNew = scene.mObjects.size();
  SceneObject& obj = scene.CreateObject(t.name(), parent);
  obj.node().SetPosition(position);
  obj.node().SetRotation(rotation);
  t.Build(obj);
  // The builder may have placed the root relative to its own origin; the pose asked for wins.
  obj.node().SetPosition(position);
  obj.node().SetRotation(rotation);
  --scene.mSuspendWake;
  if (scene.awake() && scene.mSuspendWake == 0) {
    // Everything the builder made (children, and any other objects it instantiated) wakes now.
    std::vector<SceneObject*> made;
    // Pointers are copied out first, since waking an object may create others and grow mObjects.
    for (size_t i = firstNew; i < scene.mObjects.size(); ++i) made.push_back(scene.mObjects[i].get());
    for (SceneObject* o : made)
      if (o->alive() && o->activeInHierarchy()) o->WakeSelf();
  }
  return obj;
}

SceneObject& Instantiate(const Template& t, SceneNode* parent) {
  return Instantiate(t, parent ? parent->position() : Vector3::zero(),
                     parent ? parent->rotation() : Quaternion::identity(), parent);
}

void Destroy(SceneObject& obj, float delay) {
  // Without a positive delay or a runtime, the object goes straight to its scene's queue.
  if (delay > 0.0f && Runtime::Exists()) {
    Runtime::Get().scheduler().DestroyLater(obj, delay);
    return;
  }
  if (Scene* s = obj.scene()) s->QueueDestroy(obj);
}

void Destroy(Component& c) {
  if (Scene* s = c.owner().scene()) s->QueueDestroy(c);
}

}  // namespace pc
