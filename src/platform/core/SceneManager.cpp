/*
 * Builds scenes by running registered builder functions and swaps the result in as the active
 * scene. LoadScene and LoadSceneAsync only record a request; ProcessSceneChanges later carries it
 * out through Build and then Activate, while LoadSceneImmediate runs both at once. A separate
 * persistent scene is left alone by these swaps and is emptied only by UnloadAll.
 */
#include "platform/core/SceneManager.h"

#include <exception>

#include "platform/core/Log.h"
#include "platform/core/Runtime.h"
#include "platform/core/Scene.h"

namespace pc {

SceneLoad::SceneLoad(std::string name) : mName(std::move(name)) {}

SceneLoad::~SceneLoad() = default;

SceneManager::SceneManager() : mPersistent(std::make_unique<Scene>("DontDestroyOnLoad")) {}

SceneManager::~SceneManager() = default;

SceneManager& SceneManager::Get() {
  return Runtime::Get().scenes();
}

void SceneManager::Register(std::string name, Builder builder) {
  mBuilders[std::move(name)] = std::move(builder);
}

bool SceneManager::HasScene(std::string_view name) const {
  return mBuilders.find(name) != mBuilders.end();
}

std::string SceneManager::activeSceneName() const {
  return mActive ? mActive->name() : std::string();
}

Scene& SceneManager::TargetScene() {
  if (mBuilding) return *mBuilding;
  if (mActive) return *mActive;
  // Before any scene is loaded, objects go with the survivors.
  return *mPersistent;
}

std::unique_ptr<Scene> SceneManager::Build(const std::string& name) {
  auto it = mBuilders.find(name);
  if (it == mBuilders.end()) {
    Log::Error("Scene '" + name + "' is not registered");
    return nullptr;
  }
  auto scene = std::make_unique<Scene>(name);
  // Saved and put back on both the success and the caught-exception path, so a build nested inside
  // another builder returns TargetScene to the outer scene.
  Scene* previous = mBuilding;
  mBuilding = scene.get();
  try {
    it->second(*scene);
  } catch (const std::exception& e) {
    mBuilding = previous;
    Log::Error("Scene '" + name + "' could not be built: " + e.what());
    return nullptr;
  }
  mBuilding = previous;
  return scene;
}

void SceneManager::Activate(std::unique_ptr<Scene> scene) {
  if (mActive) {
    // With mActive moved out, activeScene() is null while systems and objects are torn down, and
    // TargetScene falls back to the persistent scene unless a build is running.
    std::unique_ptr<Scene> old = std::move(mActive);
    const auto& systems = Runtime::Get().systems();
    for (size_t i = 0; i < systems.size(); ++i) systems[i]->OnSceneUnloading(*old);
    old->DestroyAll();
  }
  // Installed before Wake so that hooks run by waking already see this scene as the active one.
  mActive = std::move(scene);
  if (mActive) mActive->Wake();
}

void SceneManager::LoadScene(std::string_view name) {
  if (!HasScene(name)) {
    Log::Error("Scene '" + std::string(name) + "' is not registered");
    return;
  }
  mPendingLoad = std::string(name);
}

bool SceneManager::LoadSceneImmediate(std::string_view name) {
  // Built before anything is torn down, so a failed build leaves the current scene running.
  std::unique_ptr<Scene> scene = Build(std::string(name));
  if (!scene) return false;
  Activate(std::move(scene));
  return true;
}

std::shared_ptr<SceneLoad> SceneManager::LoadSceneAsync(std::string_view name) {
  if (!HasScene(name)) {
    Log::Error("Scene '" + std::string(name) + "' is not registered");
    return nullptr;
  }
  mAsync = std::make_shared<SceneLoad>(std::string(name));
  return mAsync;
}

void SceneManager::DontDestroyOnLoad(SceneObject& obj) {
  // Works on the root, so passing a child moves its whole tree. The subtree is listed first, and
  // only then does each object change scene.
  SceneObject& root = obj.rootObject();
  Scene* from = root.scene();
  if (!from || from == mPersistent.get()) return;
  std::vector<SceneObject*> subtree;
  std::vector<SceneObject*> stack{&root};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    subtree.push_back(o);
    for (SceneNode* c : o->node().children()) stack.push_back(&c->owner());
  }
  for (SceneObject* o : subtree) {
    std::unique_ptr<SceneObject> owned = from->Release(*o);
    if (owned) mPersistent->Adopt(std::move(owned));
  }
  // AttachComponent skips Awake in a scene that is not awake, so the flag is set here for
  // components added to survivors later.
  if (!mPersistent->awake()) mPersistent->mAwake = true;
}

void SceneManager::ProcessSceneChanges() {
  if (!mPendingLoad.empty()) {
    std::string name;
    // Emptied before activation, so a LoadScene call made by a waking object stays queued for the
    // next pass.
    name.swap(mPendingLoad);
    std::unique_ptr<Scene> scene = Build(name);
    if (scene) Activate(std::move(scene));
    return;
  }
  if (!mAsync) return;
  // Build and activation can happen in one call: progress goes 0, 0.9, 1 unless
  // allowSceneActivation holds it at 0.9.
  if (!mAsync->mScene && mAsync->mProgress == 0.0f) {
    mAsync->mScene = Build(mAsync->mName);
    if (!mAsync->mScene) {
      // A scene that fails to build never activates; the load ends without effect.
      mAsync->mDone = true;
      mAsync.reset();
      return;
    }
    mAsync->mProgress = 0.9f;
  }
  if (mAsync->allowSceneActivation && mAsync->mScene) {
    // Taken out of mAsync first, so an async load started while the new scene wakes is not lost.
    std::shared_ptr<SceneLoad> op = std::move(mAsync);
    Activate(std::move(op->mScene));
    op->mProgress = 1.0f;
    op->mDone = true;
  }
}

void SceneManager::UnloadAll() {
  mAsync.reset();
  mPendingLoad.clear();
  if (mActive) {
    mActive->DestroyAll();
    mActive.reset();
  }
  mPersistent->DestroyAll();
}

}  // namespace pc
