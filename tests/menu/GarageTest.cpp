/*
 * Checks the garage by calling its menu handler directly and then reading the saved progress,
 * texts and buttons it leaves. A test that needs certain progress writes it before starting the
 * scene, so the handler comes up with those values. Tests that loop over cases start the scene
 * again over the same store, so a key written in one case lasts into the next unless it is set or
 * deleted there. Whether a car is open follows from its own unlock key or from the total of videos
 * watched, and the buttons follow the car on show.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GarageFixture.h"
#include "content/CarTable.h"
#include "content/PlayerCars.h"
#include "dressing/policeSirens.h"
#include "platform/audio/AudioSource.h"
#include "platform/os/Application.h"
#include "platform/render/LensFlare.h"

namespace pc {
namespace {

using test::GarageFixture;

// ShowCar presses Next until the index matches and relies on the wrap after the last car to reach
// lower indices. An index outside the garage would never match and the loop would not end. Each
// step also plays a click, which matters to a test that counts them.
class GarageTest : public GarageFixture {
 protected:
  // Steps to car `index` with the browsing controls.
  void ShowCar(int index) {
    while (menu->Player_no != index) menu->Next();
  }
  // Shown is false for a missing control as well as a hidden one, so only the check on the select
  // button proves that a control exists.
  void ExpectUnlockedControls() {
    EXPECT_FALSE(Shown(menu->buy_button));
    EXPECT_TRUE(Shown(menu->car_select_button));
    EXPECT_FALSE(Shown(menu->VideoAdBtn));
  }
  void ExpectLockedControls() {
    EXPECT_TRUE(Shown(menu->buy_button));
    EXPECT_FALSE(Shown(menu->car_select_button));
    EXPECT_TRUE(Shown(menu->VideoAdBtn));
  }
};

// The index of a car is what the garage stores as PlayerNo and what the drive starts with, so the
// display cars, the driving templates and the car table must agree in order as well as in number.
TEST_F(GarageTest, TheGarageHoldsTheTenCarsOfTheCarTableInTheDrivingScenesOrder) {
  StartInGarage();
  const std::vector<Template> driven = PlayerCars::Templates();
  ASSERT_EQ(menu->carCount(), CarTable::kCount);
  ASSERT_EQ(driven.size(), static_cast<size_t>(CarTable::kCount));
  ASSERT_EQ(menu->carOffers.size(), static_cast<size_t>(CarTable::kCount));
  for (int i = 0; i < CarTable::kCount; ++i) {
    SCOPED_TRACE(i);
    const CarTableEntry& e = CarTable::Entries()[static_cast<size_t>(i)];
    EXPECT_EQ(menu->cars[static_cast<size_t>(i)]->name(), driven[static_cast<size_t>(i)].name());
    EXPECT_EQ(driven[static_cast<size_t>(i)].name(), e.name);
    const GarageCar& offer = menu->carOffers[static_cast<size_t>(i)];
    // Car 0 is open from the start and has no key; the price formula below starts at car 1 and
    // would give 500 here.
    if (i == 0) {
      EXPECT_TRUE(offer.unlockKey.empty());
      continue;
    }
    // Prices rise by 500 and goals by 10 from car to car: car 4 costs 1000 + 500 * 3 = 2500 or 40
    // videos. The number in the key is one above the index, so car 4 is stored under buyCar5.
    EXPECT_EQ(offer.price, 1000 + 500 * (i - 1));
    EXPECT_EQ(offer.videoGoal, 10 * i);
    EXPECT_EQ(offer.unlockKey, "buyCar" + std::to_string(i + 1));
    EXPECT_EQ(offer.lockMessage, "Get " + std::to_string(offer.price) + " cash to unlock this car");
  }
}

TEST_F(GarageTest, EachDisplayCarFlashesItsLightBarWithoutASound) {
  StartInGarage();
  for (int i = 0; i < CarTable::kCount; ++i) {
    SCOPED_TRACE(i);
    ShowCar(i);
    rt.Frames(1);
    SceneObject& car = *menu->cars[static_cast<size_t>(i)];
    std::vector<LensFlare*> flares = car.GetComponentsInChildren<LensFlare>();
    ASSERT_EQ(flares.size(), 4u);
    ASSERT_NE(car.GetComponent<policeSirens>(), nullptr);
    // The siren's pattern switches the lights on and off within a second.
    std::vector<float> before;
    for (LensFlare* f : flares) before.push_back(f->brightness);
    bool changed = false;
    // One light that differs from the first reading is enough and ends the loop; 50 frames are the
    // limit.
    for (int frame = 0; frame < 50 && !changed; ++frame) {
      rt.Frames(1);
      for (size_t k = 0; k < flares.size(); ++k) changed |= flares[k]->brightness != before[k];
    }
    EXPECT_TRUE(changed) << "the light bar flashes";
    for (AudioSource* s : car.GetComponentsInChildren<AudioSource>(true))
      EXPECT_FALSE(s->isPlaying() || s->isWaitingToPlay()) << "the siren stays silent in the garage";
  }
  // Browsing has played clicks, so the list of active sources need not be empty, but whatever
  // sounds must belong to the menu.
  for (AudioSource* s : audio->ActiveSources()) EXPECT_EQ(s->owner().name(), "MainMenu_handler");
}

TEST_F(GarageTest, CarOneNeedsAThousandCash) {
  struct Case {
    int cash;
    bool unlocks;
    int cashAfter;
    const char* message;
  };
  // The two cases sit on either side of the price: 999 is one short and stays untouched, 1000 is
  // exactly enough and leaves 0.
  const Case cases[] = {{999, false, 999, "You don't have enough cash"},
                        {1000, true, 0, "Player car unlocked"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cash);
    // The store is shared by the cases, so the key is removed to make car 1 locked again whatever
    // an earlier case bought.
    SavedProgress::DeleteKey("buyCar2");
    SavedProgress::SetInt("Cash", c.cash);
    StartInGarage();
    ShowCar(1);
    ExpectLockedControls();
    EXPECT_EQ(menu->message(), "Get 1000 cash to unlock this car");
    menu->Purchase_vehical();
    EXPECT_EQ(menu->message(), c.message);
    // The fallback of -1 tells a missing key apart from a balance of 0, which is the right result
    // of the second case.
    EXPECT_EQ(SavedProgress::GetInt("Cash", -1), c.cashAfter);
    EXPECT_EQ(SavedProgress::GetInt("buyCar2", 0), c.unlocks ? 1 : 0);
    EXPECT_EQ(menu->Cash_text->text, std::to_string(c.cashAfter) + " $");
    EXPECT_EQ(Shown(menu->buy_button), !c.unlocks);
    EXPECT_EQ(Shown(menu->car_select_button), c.unlocks);
    EXPECT_TRUE(Shown(menu->VideoAdBtn)) << "the video control waits for the next lock display";
    // Stepping away and back draws the lock display of car 1 anew, and this is what finally hides
    // the video control after a purchase.
    menu->Next();
    menu->Previous();
    if (c.unlocks) ExpectUnlockedControls();
  }
}

TEST_F(GarageTest, AnUnlockedCarIsNotSoldAgainAndNoIndexOutsideTheGarageIsSold) {
  // The cash exceeds every price of the table, so a refusal below cannot come from too little
  // money.
  SavedProgress::SetInt("Cash", 20000);
  SavedProgress::SetInt("buyCar3", 1);
  StartInGarage();
  ShowCar(2);
  menu->Purchase_vehical();
  EXPECT_EQ(SavedProgress::GetInt("Cash", -1), 20000);
  // Browsing wraps and never gives these values, so the index is set by hand: the first two lie
  // just past the last car, the third before the first.
  for (int outside : {10, 11, -1}) {
    menu->Player_no = outside;
    menu->Purchase_vehical();
  }
  EXPECT_EQ(SavedProgress::GetInt("Cash", -1), 20000);
  // These are the keys that indices 10 and 11 would have under the rule of index plus one.
  EXPECT_EQ(SavedProgress::GetInt("buyCar11", 0), 0);
  EXPECT_EQ(SavedProgress::GetInt("buyCar12", 0), 0);
  EXPECT_EQ(menu->Cash_text->text, "20000 $");
}

TEST_F(GarageTest, VideosWatchedInAllUnlockCarsUpToTheirGoal) {
  struct Case {
    int videos;
    std::vector<bool> unlocked;  // cars 0 to 3
  };
  // The goals of cars 1 to 3 are 10, 20 and 30. A total of 10 meets the first exactly, and 25
  // passes the second but not the third.
  const Case cases[] = {{10, {true, true, false, false}}, {25, {true, true, true, false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.videos);
    SavedProgress::SetInt("TotalVideosWatched", c.videos);
    StartInGarage();
    for (int car = 0; car < 4; ++car) {
      SCOPED_TRACE(car);
      ShowCar(car);
      EXPECT_EQ(menu->IsUnlocked(car), c.unlocked[static_cast<size_t>(car)]);
      if (c.unlocked[static_cast<size_t>(car)])
        ExpectUnlockedControls();
      else
        ExpectLockedControls();
    }
    // The unlock by videos is worked out from the total, so a car can be open while its key is
    // still absent.
    EXPECT_EQ(SavedProgress::GetInt("buyCar2", 0), 0) << "no key is written";
  }
  // With 25 videos car 3 shows how far its goal is.
  ShowCar(3);
  EXPECT_EQ(menu->VideosWatched->text, "25/30");
  EXPECT_EQ(menu->VideosToWatch->text, "You can unlock this car by watching 30 videos");
  // 25 of 30 videos fill five sixths of the bar.
  EXPECT_NEAR(menu->VideosFillImg->fillAmount(), 5.0f / 6.0f, 1e-5f);
  EXPECT_NEAR(menu->ValueForVideoFillBar, 1.0f / 3.0f, 1e-6f);
}

TEST_F(GarageTest, AGarageVideoCountsOnceAndUnlocksTheCarWhoseGoalItReaches) {
  // One video short of car 3's goal of 30, so a single reward decides it.
  SavedProgress::SetInt("TotalVideosWatched", 29);
  StartInGarage();
  ShowCar(3);
  ExpectLockedControls();
  // The start of the scene makes requests of its own; clearing them lets the list below be
  // compared exactly.
  AdManager::instance->ClearRequests();
  menu->WatchRewardVideoAD();
  EXPECT_EQ(SavedProgress::GetInt("AdForCar", 0), 1);
  // The fallback is 1, so the check passes only if the key was really written as 0. The two keys
  // mark what the video was watched for.
  EXPECT_EQ(SavedProgress::GetInt("AdForFuel", 1), 0);
  // Called directly in place of the advert manager's reward hook. It must refresh the buttons of
  // the car on show without any browsing.
  menu->RewardForCar();
  EXPECT_EQ(SavedProgress::GetInt("TotalVideosWatched", 0), 30);
  ExpectUnlockedControls();
  // Once the goal is reached the text drops the goal and shows the total alone.
  EXPECT_EQ(menu->VideosWatched->text, "30");
  EXPECT_EQ(AdManager::instance->requests(),
            (std::vector<std::string>{"ShowRewardBasedVideo()", "RequestRewardedVideo(Car)"}));
  menu->Next();
  EXPECT_EQ(menu->VideosWatched->text, "30/40") << "car 4 still needs ten more";
}

TEST_F(GarageTest, NextOnTheLastCarShowsCarZeroAndPreviousOnCarZeroShowsTheLast) {
  StartInGarage();
  EXPECT_EQ(CarOnShow(), 0);
  menu->Previous();
  EXPECT_EQ(menu->Player_no, CarTable::kCount - 1);
  // CarOnShow gives -1 unless exactly one car is active, so this also proves that the car shown
  // before was hidden.
  EXPECT_EQ(CarOnShow(), CarTable::kCount - 1);
  EXPECT_EQ(menu->CarName->text, CarTable::Entries().back().kind);
  menu->Next();
  EXPECT_EQ(menu->Player_no, 0);
  EXPECT_EQ(CarOnShow(), 0);
  ExpectUnlockedControls();
  // One click for each browsing step; entering the garage adds none.
  EXPECT_EQ(Clicks(), 2);
}

TEST_F(GarageTest, AStoredPlayerNoOutsideTheGarageShowsCarZeroWithOneLogLine) {
  for (int stored : {10, -1, 1000}) {
    SCOPED_TRACE(stored);
    SavedProgress::SetInt("PlayerNo", stored);
    // Each start must report the bad value once, so the lines of the previous start are removed
    // before counting.
    rt.log.Clear();
    Start();
    EXPECT_EQ(menu->Player_no, 0);
    EXPECT_EQ(CarOnShow(), 0);
    int lines = 0;
    for (const LogLine& line : rt.log.Lines())
      lines += line.level == LogLevel::Error && line.text.find("PlayerNo") != std::string::npos;
    EXPECT_EQ(lines, 1);
  }
  SavedProgress::SetInt("PlayerNo", 4);
  Start();
  EXPECT_EQ(CarOnShow(), 4) << "a stored car of the garage shows first";
}

TEST_F(GarageTest, SelectStoresOnlyAnUnlockedCarOfTheGarage) {
  // buyCar6 is the key of car 5, and car 6 next to it stays locked.
  SavedProgress::SetInt("buyCar6", 1);
  StartInGarage();
  ShowCar(5);
  menu->Select_vehicle();
  EXPECT_EQ(SavedProgress::GetInt("PlayerNo", -1), 5);
  EXPECT_EQ(menu->message(), "Player car selected");
  ShowCar(6);
  menu->Select_vehicle();
  EXPECT_EQ(SavedProgress::GetInt("PlayerNo", -1), 5) << "car 6 is locked";
  menu->Player_no = 10;
  menu->Select_vehicle();
  EXPECT_EQ(SavedProgress::GetInt("PlayerNo", -1), 5);
}

TEST_F(GarageTest, RatingUnlocksCarOneOnceAndLeavesAnotherLockedCarOnDisplayLocked) {
  StartInGarage();
  ShowCar(3);
  menu->Rate_game_to_unlock_bike();
  EXPECT_EQ(SavedProgress::GetInt("buyCar2", 0), 1);
  EXPECT_EQ(Application::openedURLs(), std::vector<std::string>{menu->StorePageURL});
  EXPECT_EQ(menu->message(), "Player car unlocked");
  // The buttons follow the car on show, not the car just given: car 1 was unlocked while car 3 is
  // displayed.
  ExpectLockedControls();
  menu->Select_vehicle();
  EXPECT_EQ(SavedProgress::GetInt("PlayerNo", -1), -1) << "car 3 cannot be selected";

  menu->Rate_game_to_unlock_bike();
  EXPECT_EQ(Application::openedURLs().size(), 2u) << "the page opens each time";
  // With nothing left to give, the message is that of the car on show: car 3 costs 1000 + 500 * 2
  // = 2000.
  EXPECT_EQ(menu->message(), "Get 2000 cash to unlock this car") << "car 1 was unlocked already";
  ShowCar(1);
  ExpectUnlockedControls();
}

TEST_F(GarageTest, TheCashRewardAddsFiveHundred) {
  StartInGarage();
  menu->VideoAdReward();
  // A new store starts with 100 cash, and the reward adds 500 to it.
  EXPECT_EQ(SavedProgress::GetInt("Cash", -1), 600);
  EXPECT_EQ(menu->Cash_text->text, "600 $");
}

}  // namespace
}  // namespace pc
