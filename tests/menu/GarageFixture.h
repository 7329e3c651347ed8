#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "HeadlessRuntime.h"
#include "TempFolder.h"
#include "ads/AdManager.h"
#include "content/GamePlayScene.h"
#include "content/GarageScene.h"
#include "menu/MainMenu_handler.h"
#include "platform/anim/TextAnimation.h"
#include "platform/audio/AudioSystem.h"
#include "platform/input/ScriptedInput.h"
#include "platform/os/OsSystem.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UIText.h"
#include "platform/vehicle/VehicleBehavior.h"
#include "scene/SavedProgress.h"

namespace pc::test {

// The first scene as the game builds it, with the driving scene registered for
// the real scene switch, over a store in a fresh temp folder, with sound history,
// scripted input and a fresh device record. Start() builds "Garage" and runs its
// first frame.
class GarageFixture : public ::testing::Test {
 protected:
  GarageFixture() : mFolder("pc-garage") {
    StoreOpenResult opened = KeyValueStore::Default().Open(mFolder.Path() / KeyValueStore::kDefaultFileName);
    if (!opened.ok) throw std::runtime_error(opened.error);
    rt.runtime.AddSystem<OsSystem>();
    audio = &rt.runtime.AddSystem<AudioSystem>();
    input = &ScriptedInput::Install();
    VehicleBehavior::Reset();
    GarageScene::Register(rt.runtime.scenes());
    GamePlayScene::Register(rt.runtime.scenes());
  }
  ~GarageFixture() override { KeyValueStore::Default().Close(); }

  void Start() {
    ASSERT_TRUE(rt.runtime.scenes().LoadSceneImmediate(GarageScene::kName));
    rt.Frames(1);
    menu = MainMenu_handler::instance.get();
    ASSERT_NE(menu, nullptr);
  }
  // Past the start panel, in the main menu.
  void StartInMenu() {
    Start();
    rt.Seconds(MainMenu_handler::kStartPanelSeconds + 0.1f);
    ASSERT_TRUE(menu->MainMenu_Panel->showing());
  }
  void StartInGarage() {
    StartInMenu();
    menu->MenuToGarage();
  }
  void Back() {
    input->Press(Key::Escape);
    rt.Frames(1);
  }
  // Steps frames until `done` holds or `maxSeconds` of game time pass.
  bool RunUntil(const std::function<bool()>& done, float maxSeconds) {
    const double until = Time::time() + maxSeconds;
    while (Time::time() < until) {
      rt.Frames(1);
      if (done()) return true;
    }
    return done();
  }
  std::string ActiveScene() { return rt.runtime.scenes().activeSceneName(); }

  int Clicks() const {
    int n = 0;
    for (const AudioPlayRecord& r : audio->history())
      n += r.clip == "click" && r.oneShot && r.volumeScale == MainMenu_handler::kClickVolume;
    return n;
  }
  static bool Shown(const Ref<UIButton>& control) { return control && control->owner().activeSelf(); }
  // The display car on show, by index; -1 when not exactly one shows.
  int CarOnShow() const {
    int shown = -1, count = 0;
    for (int i = 0; i < menu->carCount(); ++i)
      if (menu->cars[static_cast<size_t>(i)]->activeSelf()) {
        shown = i;
        ++count;
      }
    return count == 1 ? shown : -1;
  }

  HeadlessRuntime rt;
  AudioSystem* audio = nullptr;
  ScriptedInput* input = nullptr;
  MainMenu_handler* menu = nullptr;

 private:
  TempFolder mFolder;
};

}  // namespace pc::test
