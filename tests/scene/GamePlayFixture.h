#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "HeadlessRuntime.h"
#include "ads/AdManager.h"
#include "content/GamePlayScene.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSystem.h"
#include "platform/input/ScriptedInput.h"
#include "platform/math/Mathf.h"
#include "platform/os/OsSystem.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UIText.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/ChaseCamera.h"
#include "platform/vehicle/VehicleBehavior.h"
#include "scene/GameManager.h"

namespace pc::test {

// The driving scene as the game builds it, over a store in a fresh temp folder,
// with sound history, scripted input and a fresh device record. Start() runs the
// first frame, in which the controller starts.
class GamePlayFixture : public ::testing::Test {
 protected:
  GamePlayFixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pc-gameplay-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    mFolder = pattern;
    StoreOpenResult opened = KeyValueStore::Default().Open(mFolder / KeyValueStore::kDefaultFileName);
    if (!opened.ok) throw std::runtime_error(opened.error);
    rt.runtime.AddSystem<OsSystem>();
    audio = &rt.runtime.AddSystem<AudioSystem>();
    input = &ScriptedInput::Install();
    VehicleBehavior::Reset();
  }
  ~GamePlayFixture() override {
    KeyValueStore::Default().Close();
    std::error_code ec;
    std::filesystem::remove_all(mFolder, ec);
  }

  // Builds the scene (with `before` run first inside the builder, so what it
  // creates wakes first) and runs the first frame.
  void Start(std::function<void(Scene&)> before = {}) {
    rt.Load(GamePlayScene::kName, [before](Scene& s) {
      if (before) before(s);
      GamePlayScene::Build(s);
    });
    rt.Frames(1);
    gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    startTime = Time::time();
  }

  // Steps frames until `done` holds (checked after each frame) or `maxSeconds` of
  // game time pass; returns whether it held.
  bool RunUntil(const std::function<bool()>& done, float maxSeconds) {
    const double until = Time::time() + maxSeconds;
    while (Time::time() < until) {
      rt.Frames(1);
      if (done()) return true;
    }
    return done();
  }
  // Game seconds since the controller started.
  double SinceStart() const { return Time::time() - startTime; }
  // Steps until `seconds` of game time have passed since the controller started.
  void RunToSinceStart(double seconds) {
    while (SinceStart() + 1e-6 < seconds) rt.Frames(1);
  }

  CarController* car() const { return gm->playerCar(); }
  ChaseCamera* camera() const { return gm->chaseCamera(); }
  AdManager& ads() const { return *AdManager::instance; }
  int CountRequests(const std::string& request) const {
    int n = 0;
    for (const std::string& r : AdManager::instance->requests()) n += r == request;
    return n;
  }
  // Clicks played by the controller's source at this volume scale.
  int CountClicks(float volumeScale) const {
    int n = 0;
    for (const AudioPlayRecord& r : audio->history())
      n += r.clip == "click" && r.oneShot && r.volumeScale == volumeScale;
    return n;
  }
  SceneObject& Object(const std::string& name) {
    SceneObject* o = rt.runtime.scenes().activeScene()->Find(name);
    if (!o) throw std::runtime_error("no object " + name);
    return *o;
  }
  bool ChildShowing(const Ref<UIPanel>& panel, int index) const {
    return panel->node().GetChild(index)->owner().activeInHierarchy();
  }

  HeadlessRuntime rt;
  AudioSystem* audio = nullptr;
  ScriptedInput* input = nullptr;
  GameManager* gm = nullptr;
  double startTime = 0.0;

 private:
  std::filesystem::path mFolder;
};

}  // namespace pc::test
