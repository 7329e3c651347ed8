/*
 * Polls the active scene once a frame and moves the game round between garage and city, latching
 * each request so that it is made once per visit although Step keeps being called.
 */
#include "app/DemoTour.h"

#include <string>

#include "menu/MainMenu_handler.h"
#include "platform/core/Engine.h"
#include "platform/ui/UIPanel.h"
#include "scene/GameManager.h"

namespace pc {

void DemoTour::Step() {
  const std::string scene = SceneManager::Get().activeSceneName();
  if (scene == "GamePlay") {
    if (!mInCity) {
      mInCity = true;
      mPlayPressed = false;
      mDriveStart = Time::time();
    }
    GameManager* gm = GameManager::instance.get();
    if (gm && Time::time() - mDriveStart >= kDriveSeconds) {
      Log::Info("Demo: back to the garage after " + std::to_string(static_cast<int>(kDriveSeconds)) +
                " s in the city");
      mDriveStart = Time::time() + 1.0e9;  // once per visit
      gm->BackToHome();
    }
    return;
  }
  if (mInCity) {
    mInCity = false;
    ++mReturns;
    Log::Info("Demo: back in the garage");
  }
  MainMenu_handler* menu = MainMenu_handler::instance.get();
  // The flag stays set until GamePlay becomes the active scene, so Play is not pressed again while
  // the menu is still showing.
  if (!menu || mPlayPressed) return;
  if (menu->MainMenu_Panel && menu->MainMenu_Panel->showing()) {
    mPlayPressed = true;
    ++mDrives;
    Log::Info("Demo: Play pressed in the main menu");
    menu->OnClick_Play();
  }
}

}  // namespace pc
