#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Routine.h"

namespace pc {

class Scene;
class SceneObject;

// A scene loading in the background. It builds, reaches progress 0.9 and then
// waits while allowSceneActivation is false; once released it replaces the
// active scene at the end of a frame and is done.
class SceneLoad : public Operation {
 public:
  explicit SceneLoad(std::string name);
  ~SceneLoad() override;
  bool allowSceneActivation = true;
  bool isDone() const override { return mDone; }
  // 0 while queued, 0.9 when built and held, 1 when active.
  float progress() const { return mProgress; }
  const std::string& sceneName() const { return mName; }

 private:
  friend class SceneManager;
  std::string mName;
  std::unique_ptr<Scene> mScene;
  float mProgress = 0.0f;
  bool mDone = false;
};

// Scenes registered by name with their builder; one active scene at a time plus
// the scene of objects marked to survive scene changes.
class SceneManager {
 public:
  using Builder = std::function<void(Scene&)>;

  SceneManager();
  ~SceneManager();

  // The runtime's scene manager.
  static SceneManager& Get();

  void Register(std::string name, Builder builder);
  bool HasScene(std::string_view name) const;

  // Replaces the active scene at the end of the current frame. An unknown name
  // logs an error and changes nothing.
  void LoadScene(std::string_view name);
  // Replaces the active scene now (start-up, tests). False for an unknown name.
  bool LoadSceneImmediate(std::string_view name);
  // Starts a background load; null for an unknown name.
  std::shared_ptr<SceneLoad> LoadSceneAsync(std::string_view name);

  Scene* activeScene() const { return mActive.get(); }
  std::string activeSceneName() const;
  // Where objects that survive scene changes live.
  Scene& persistentScene() { return *mPersistent; }
  // Moves a root object (with its children) to the survivors' scene.
  void DontDestroyOnLoad(SceneObject& obj);
  // The scene whose builder is running, if any: new objects go there.
  Scene* buildingScene() const { return mBuilding; }
  // Where Instantiate puts a new object: the scene being built, else the active one.
  Scene& TargetScene();

 private:
  friend class Runtime;
  std::unique_ptr<Scene> Build(const std::string& name);
  void Activate(std::unique_ptr<Scene> scene);
  // End of frame: a due switch or a background load step.
  void ProcessSceneChanges();
  void UnloadAll();

  std::map<std::string, Builder, std::less<>> mBuilders;
  std::unique_ptr<Scene> mActive;
  std::unique_ptr<Scene> mPersistent;
  Scene* mBuilding = nullptr;
  std::string mPendingLoad;
  std::shared_ptr<SceneLoad> mAsync;
};

}  // namespace pc
