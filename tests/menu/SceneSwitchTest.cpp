/*
 * Plays whole trips between the garage and the city to check what crosses a scene switch: the
 * saved car, cash and video total, and the running of game time. Scene objects do not make the
 * trip, so a test must use the controller or menu returned by the latest switch. The two helpers
 * make the switches and step one more frame for the new scene to start.
 */
#include <gtest/gtest.h>

#include <string>

#include "GarageFixture.h"
#include "content/CarTable.h"
#include "scene/GameManager.h"

namespace pc {
namespace {

using test::GarageFixture;

// The garage and the city through the engine's real scene switches: the held
// background load released by Play, and the driving screen's way back.
class SceneSwitchTest : public GarageFixture {
 protected:
  GameManager* PlayIntoTheCity() {
    // Play belongs to the main menu, so a test that is still in the garage goes back there first.
    if (!menu->MainMenu_Panel->showing()) menu->GarageToMenu();
    menu->OnClick_Play();
    EXPECT_TRUE(RunUntil([&] { return ActiveScene() == "GamePlay"; }, 1.0f));
    rt.Frames(1);
    return GameManager::instance.get();
  }
  void BackToTheGarage(GameManager& gm) {
    gm.BackToHome();
    EXPECT_TRUE(RunUntil([&] { return ActiveScene() == "Garage"; }, 1.0f));
    rt.Frames(1);
    // The garage has been built anew, so the fixture's pointer must move to the new handler before
    // a test uses it.
    menu = MainMenu_handler::instance.get();
    ASSERT_NE(menu, nullptr);
  }
};

TEST_F(SceneSwitchTest, TheSelectedCarIsTheOneTheNextDriveStartsWith) {
  SavedProgress::SetInt("Cash", 5000);
  StartInGarage();
  while (menu->Player_no != 4) menu->Next();
  menu->Purchase_vehical();
  menu->Select_vehicle();
  GameManager* gm = PlayIntoTheCity();
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(gm->PlayerCarNo, 4);
  EXPECT_EQ(gm->CurrentPlayerVehicle->name(), CarTable::Entries()[4].name);
  // Car 4 costs 1000 + 500 * 3 = 2500, which leaves 2500 of the 5000.
  EXPECT_EQ(gm->CashText->text, "2500 $");
}

TEST_F(SceneSwitchTest, BackFromThePauseScreenTheMenuRunsInTimeAndShowsTheSelectedCar) {
  SavedProgress::SetInt("buyCar3", 1);
  SavedProgress::SetInt("PlayerNo", 2);
  StartInMenu();
  GameManager* gm = PlayIntoTheCity();
  ASSERT_NE(gm, nullptr);
  // Leaves the city with time stopped. If the scale stayed at 0, the delayed calls of the new menu
  // would not run and the start panel would stay up.
  gm->Pause_Resume();
  ASSERT_EQ(Time::timeScale(), 0.0f);
  BackToTheGarage(*gm);
  EXPECT_EQ(Time::timeScale(), 1.0f);
  const double before = Time::time();
  rt.Seconds(MainMenu_handler::kStartPanelSeconds + 0.1f);
  EXPECT_GT(Time::time(), before + 5.0);
  EXPECT_TRUE(menu->MainMenu_Panel->showing()) << "the menu's own delayed calls ran";
  EXPECT_EQ(menu->Player_no, 2);
  EXPECT_EQ(CarOnShow(), 2);
  // And the round trip repeats.
  gm = PlayIntoTheCity();
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(gm->PlayerCarNo, 2);
}

TEST_F(SceneSwitchTest, AFuelVideoWatchedInTheCityRaisesTheGaragesVideoTotal) {
  // The fuel reward makes it ten, which meets car 1's goal exactly and is half of car 2's goal of
  // 20.
  SavedProgress::SetInt("TotalVideosWatched", 9);
  StartInMenu();
  GameManager* gm = PlayIntoTheCity();
  ASSERT_NE(gm, nullptr);
  gm->RewardForFuel();
  BackToTheGarage(*gm);
  menu->MenuToGarage();
  menu->Next();
  EXPECT_TRUE(menu->IsUnlocked(1)) << "ten videos in all";
  EXPECT_FALSE(Shown(menu->buy_button));
  EXPECT_TRUE(Shown(menu->car_select_button));
  menu->Next();
  EXPECT_EQ(menu->VideosWatched->text, "10/20");
}

}  // namespace
}  // namespace pc
