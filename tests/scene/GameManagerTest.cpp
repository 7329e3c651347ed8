/*
 * Checks the main scene's manager from start to leaving: which car and sound the stored progress
 * selects, pickups, the pause and quit panels, car replacement, reset, speed text and the way back
 * to the garage. Most tests call Start, act through the manager's public methods or the input, and
 * then read panels, time scale, volume, clicks and saved values. Stored values must be set before
 * Start, which reads them. Changes that take effect with a frame, such as destroyed cars and scene
 * loads, are checked after one has run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GamePlayFixture.h"
#include "content/PlayerCars.h"
#include "content/Settings.h"
#include "dressing/policeSirens.h"
#include "platform/os/Application.h"
#include "platform/os/Screen.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/DeformableBody.h"
#include "platform/vehicle/OnScreenControls.h"
#include "scene/GameManager.h"
#include "scene/SavedProgress.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {
namespace {

using test::GamePlayFixture;

// Shares the check that the camera, the on-screen controls and the traffic anchor all point at the
// live car, as each would be left with a dead one if a replacement missed it.
class GameManagerTest : public GamePlayFixture {
 protected:
  // What must hold for the live car after the start or a recreation.
  void ExpectEverythingFollows(SceneObject& car) {
    CarController* controller = car.GetComponent<CarController>();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(gm->CurrentPlayerVehicle.get(), &car);
    EXPECT_EQ(camera()->target(), controller);
    EXPECT_EQ(gm->onScreenControls->car(), controller);
    // The anchor must be a child of the new car's node at offset zero; left under the old car it
    // would be destroyed with it.
    EXPECT_EQ(gm->ObjForTraffic->node().parent(), &car.node());
    EXPECT_EQ(gm->ObjForTraffic->node().localPosition(), Vector3::zero());
  }
};

TEST_F(GameManagerTest, AnEmptyStoreStartsCarZeroWithOneHundredCashAndSoundOn) {
  Start();
  const std::vector<Template> cars = PlayerCars::Templates();
  // The stored-progress test picks cars 1 and 2, so fewer than three templates would leave it
  // without cars to choose.
  ASSERT_GE(cars.size(), 3u);
  EXPECT_EQ(gm->PlayerCarNo, 0);
  EXPECT_EQ(gm->CurrentPlayerVehicle->name(), cars[0].name());
  EXPECT_LT(Vector3::Distance(gm->CurrentPlayerVehicle->node().position(),
                              Object("PositionToCreatePlayer").node().position()),
            0.05f)
      << "created at the creation point (and one physics step since)";
  EXPECT_EQ(gm->CashText->text, "100 $");
  EXPECT_EQ(SavedProgress::GetInt("Cash", -1), 100) << "the start adds 0 and writes it";
  EXPECT_EQ(AudioListener::volume(), 1.0f);
  EXPECT_TRUE(gm->GamePlayPanel->showing());
  EXPECT_EQ(Screen::sleepTimeout(), SleepTimeout::NeverSleep);
  rt.Frames(1);  // the controls start on the frame after the driving screen shows
  ExpectEverythingFollows(*gm->CurrentPlayerVehicle);
  EXPECT_EQ(ads().requests(),
            (std::vector<std::string>{"RequestInterstitial(false)", "RequestBanner(2,6,true)"}))
      << "an interstitial to load, and a medium rectangle in the centre, hidden";
}

// Runs one visit per row, with the saved values written before each Start.
TEST_F(GameManagerTest, StoredProgressChoosesTheCarAndTheSound) {
  struct Case {
    int playerNo;
    int sound;
    int expectedCar;
    float expectedVolume;
    bool error;
  };
  // Only a stored Sound of 1 gives full volume; 0 and 2 both mute. The PlayerNo values 10, -1 and
  // 100 fall back to car 0 and log an error.
  const Case cases[] = {
      {1, 1, 1, 1.0f, false}, {2, 0, 2, 0.0f, false}, {0, 2, 0, 0.0f, false},
      {10, 1, 0, 1.0f, true}, {-1, 1, 0, 1.0f, true}, {100, 1, 0, 1.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("PlayerNo " + std::to_string(c.playerNo) + ", Sound " + std::to_string(c.sound));
    SavedProgress::SetInt("PlayerNo", c.playerNo);
    SavedProgress::SetInt("Sound", c.sound);
    // An error logged by an earlier row would otherwise still be found in this one.
    rt.log.Clear();
    Start();  // a fresh visit to the city each time
    EXPECT_EQ(gm->PlayerCarNo, c.expectedCar);
    EXPECT_EQ(gm->CurrentPlayerVehicle->name(), PlayerCars::Templates()[c.expectedCar].name());
    EXPECT_EQ(AudioListener::volume(), c.expectedVolume);
    EXPECT_EQ(rt.log.Contains(LogLevel::Error, "Stored PlayerNo"), c.error);
  }
}

TEST_F(GameManagerTest, TrafficStartUpGivesUpOnAMapThatCannotHoldTheFleetAndLogsOnce) {
  // A traffic manager without car templates holds no vehicle at all: both
  // start-ups must end, and the give-up is logged once.
  rt.Load(GamePlayScene::kName, [](Scene& s) { GamePlayScene::Build(s); });
  // Has to happen between the load and the first frame, because the traffic start-up runs in that
  // frame; this is why the test does not use Start.
  TrafficLaneManager::Instance->CarTemplates.clear();
  rt.Frames(1);
  gm = GameManager::instance.get();
  ASSERT_NE(gm, nullptr);
  // The limit on attempts is what ends the loop when no spawn can succeed; without it the first
  // frame would never return.
  EXPECT_EQ(rt.log.Count("Traffic start-up gave up after 5000 spawn attempts with 0 of 50 vehicles"), 1);
  rt.Frames(5);
  EXPECT_TRUE(gm->fuelTimerRunning()) << "the start-up went on after the traffic";
}

TEST_F(GameManagerTest, APickupAddsFiftyOnceAndDisappears) {
  Start();
  rt.Frames(5);
  SceneObject& cash1 = Object("Cash1");
  SceneObject& cash2 = Object("Cash2");
  SceneObject& carObj = *gm->CurrentPlayerVehicle;
  // Moves the car straight to the point and runs three frames, which gives physics time to report
  // the overlap with a pickup.
  auto driveTo = [&](const Vector3& p) {
    carObj.node().SetPosition(p);
    rt.Frames(3);
  };
  driveTo(cash1.node().position());
  EXPECT_EQ(SavedProgress::GetInt("Cash", 100), 150);
  EXPECT_EQ(gm->CashText->text, "150 $");
  EXPECT_FALSE(cash1.activeSelf());

  // Leaves the pickup's place first, so that coming back is a new arrival and not the same
  // contact.
  driveTo({50.0f, 1.0f, -50.0f});
  driveTo(cash1.node().position());
  EXPECT_EQ(SavedProgress::GetInt("Cash", 100), 150) << "a pickup is collected once";

  driveTo(cash2.node().position());
  // The second pickup adds to the first: 100 + 50 + 50 = 200.
  EXPECT_EQ(SavedProgress::GetInt("Cash", 100), 200);
}

// Walks through the four states in one visit, so each step relies on the state that the one before
// left behind.
TEST_F(GameManagerTest, BackKeyResumesClosesTheDialogOpensItOrDoesNothing) {
  Start();
  // One frame is enough for the key to be read, even with the time scale at 0 while a panel is
  // open.
  auto back = [&] {
    input->Press(Key::Escape);
    rt.Frames(1);
  };
  // Driving: the quit dialog opens.
  back();
  EXPECT_TRUE(gm->QuitPanel->showing());
  EXPECT_FALSE(gm->GamePlayPanel->showing());
  EXPECT_EQ(Time::timeScale(), 0.0f);
  EXPECT_EQ(AudioListener::volume(), 0.0f);
  // Quit dialog: it closes.
  back();
  EXPECT_FALSE(gm->QuitPanel->showing());
  EXPECT_TRUE(gm->GamePlayPanel->showing());
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_EQ(AudioListener::volume(), 1.0f);
  // Paused: it resumes.
  gm->Pause_Resume();
  ASSERT_TRUE(gm->PausePanel->showing());
  back();
  EXPECT_FALSE(gm->PausePanel->showing());
  EXPECT_FALSE(gm->QuitPanel->showing());
  EXPECT_TRUE(gm->GamePlayPanel->showing());
  EXPECT_EQ(Time::timeScale(), 1.0f);
  // Fuel-end window: nothing.
  gm->count = 0;
  ASSERT_TRUE(RunUntil([&] { return gm->Fuel_Panel->showing(); }, 4.0f));
  back();
  EXPECT_TRUE(gm->Fuel_Panel->showing());
  EXPECT_FALSE(gm->QuitPanel->showing());
  EXPECT_FALSE(gm->PausePanel->showing());
  // Unlike the pause and quit panels, the fuel-end window leaves the clock running, as its refill
  // needs game time.
  EXPECT_EQ(Time::timeScale(), 1.0f);
}

// With the switch stored as off, resuming must bring back the stored volume of 0 and not simply
// full volume.
TEST_F(GameManagerTest, PauseHoldsTheClockAndMutesResumeRestoresTheSoundSwitch) {
  SavedProgress::SetInt("Sound", 0);
  Start();
  gm->Pause_Resume();
  EXPECT_TRUE(gm->PausePanel->showing());
  EXPECT_FALSE(gm->GamePlayPanel->showing());
  EXPECT_EQ(Time::timeScale(), 0.0f);
  EXPECT_EQ(AudioListener::volume(), 0.0f);
  EXPECT_EQ(audio->LastPlayOf("click")->volumeScale, GameManager::kClickVolume);
  gm->Pause_Resume();
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_EQ(AudioListener::volume(), 0.0f) << "the stored switch is off";
  EXPECT_TRUE(gm->GamePlayPanel->showing());
  // One click for the pause and one for the resume; they are counted although the volume is 0.
  EXPECT_EQ(CountClicks(GameManager::kClickVolume), 2);
}

TEST_F(GameManagerTest, QuitDialogRateOpensTheStorePageAndLeavesEverythingAsItWas) {
  Start();
  gm->Quit("Open");
  // The list belongs to the application, not to this visit, so the test compares its growth by one
  // instead of its full size.
  const size_t opened = Application::openedURLs().size();
  gm->Quit("Rate");
  ASSERT_EQ(Application::openedURLs().size(), opened + 1);
  EXPECT_EQ(Application::openedURLs().back(), Settings::Current().storePageUrl);
  EXPECT_TRUE(gm->QuitPanel->showing());
  EXPECT_FALSE(gm->GamePlayPanel->showing());
  EXPECT_EQ(Time::timeScale(), 0.0f);
  EXPECT_EQ(AudioListener::volume(), 0.0f);
  // One soft click for Open and one for Rate.
  EXPECT_EQ(CountClicks(GameManager::kSoftClickVolume), 2);

  // An unknown choice changes nothing: the dialog stays and no quit is requested.
  gm->Quit("Sideways");
  EXPECT_TRUE(gm->QuitPanel->showing());
  EXPECT_FALSE(Application::isQuitRequested());
  gm->Quit("Yes");
  EXPECT_TRUE(Application::isQuitRequested());
}

// The rows run in order on one visit, and each starts from the preset that the row before it left.
TEST_F(GameManagerTest, ChangeControlRecreatesTheCarInPlaceAndEverythingFollowsIt) {
  struct Case {
    const char* name;
    VehicleBehavior::Preset expected;
  };
  // An unknown or empty name keeps the current preset: Bogus stays at Simulator after the row
  // above, and the empty name stays at SemiArcade, which is what Arcade selects.
  const Case cases[] = {{"Drift", VehicleBehavior::Preset::Drift},
                        {"Simulator", VehicleBehavior::Preset::Simulator},
                        {"Bogus", VehicleBehavior::Preset::Simulator},
                        {"Arcade", VehicleBehavior::Preset::SemiArcade},
                        {"", VehicleBehavior::Preset::SemiArcade}};
  Start();
  rt.Frames(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Held as a Ref because it turns false once the object is destroyed, which a plain pointer
    // could not show.
    Ref<SceneObject> old = gm->CurrentPlayerVehicle;
    // Moves the old car to a known pose, so that a new one built at the creation point would fail
    // the position check.
    old->node().SetPositionAndRotation({12.0f, 0.6f, -7.0f}, Quaternion::Euler(0.0f, 73.0f, 0.0f));
    gm->PoiceSirenSetting();  // the icon goes off with the siren
    ASSERT_FALSE(gm->SirenOffPng->owner().activeSelf());

    gm->ChangeControl(c.name);
    SceneObject& fresh = *gm->CurrentPlayerVehicle;
    // The old car still exists at this point, so two different addresses do mean two cars.
    EXPECT_NE(&fresh, old.get());
    EXPECT_EQ(VehicleBehavior::preset(), c.expected);
    EXPECT_EQ(fresh.GetComponent<CarController>()->appliedPreset(), c.expected);
    EXPECT_EQ(fresh.name(), PlayerCars::Templates()[0].name());
    EXPECT_LT(Vector3::Distance(fresh.node().position(), {12.0f, 0.6f, -7.0f}), 1e-4f);
    EXPECT_NEAR(fresh.node().eulerAngles().y, 73.0f, 1e-3f);
    EXPECT_TRUE(gm->SirenOffPng->owner().activeSelf());
    ExpectEverythingFollows(fresh);
    EXPECT_EQ(policeSirens::Instance.get(), fresh.GetComponent<policeSirens>());
    rt.Frames(1);
    EXPECT_FALSE(old) << "the old car is gone at the end of the frame";
    // Counted after the frame, since the old car and the new one exist side by side until it ends.
    EXPECT_EQ(rt.scene().FindObjectsOfType<CarController>().size(), 1u);
  }
  EXPECT_EQ(CountClicks(GameManager::kSoftClickVolume) + CountClicks(GameManager::kClickVolume), 0)
      << "a control preset change plays no click";
}

TEST_F(GameManagerTest, ResetCarStandsTheCarUprightOneMetreHigherTurnedTenDegreesAndRepaired) {
  Start();
  rt.Frames(10);
  CarController& c = *car();
  SceneNode& node = c.node();
  // Pitch and roll are both set so that a reset which clears just one of them fails.
  node.SetPositionAndRotation({5.0f, 2.0f, 8.0f}, Quaternion::Euler(35.0f, 120.0f, -60.0f));
  DeformableBody* body = c.deformableBody();
  ASSERT_NE(body, nullptr);
  // Pushes the nose in from 2.1 m ahead of the centre, to give the reset something to repair.
  body->Dent(node.position() + node.forward() * 2.1f, -node.forward(), 20.0f);
  ASSERT_TRUE(body->deformed());

  gm->ResetCar();
  // The height goes from 2 to 3 while x and z stay where they were.
  EXPECT_LT(Vector3::Distance(node.position(), {5.0f, 3.0f, 8.0f}), 1e-4f);
  const Vector3 e = node.eulerAngles();
  // Angles are compared through DeltaAngle because a zero angle may be read back as 359.999, which
  // a plain difference would reject.
  EXPECT_NEAR(Mathf::DeltaAngle(e.x, 0.0f), 0.0f, 1e-3f);
  EXPECT_NEAR(Mathf::DeltaAngle(e.z, 0.0f), 0.0f, 1e-3f);
  // The heading of 120 degrees plus the turn of 10.
  EXPECT_NEAR(Mathf::DeltaAngle(e.y, 130.0f), 0.0f, 1e-3f);
  EXPECT_EQ(audio->LastPlayOf("click")->volumeScale, GameManager::kSoftClickVolume);
  rt.Frames(1);
  EXPECT_FALSE(body->deformed()) << "the repair runs on the car's next damage step";
}

TEST_F(GameManagerTest, SpeedReadOutShowsKilometresPerHourWithTwoDigits) {
  Start();
  rt.Frames(30);
  CarController& c = *car();
  EXPECT_EQ(gm->SpeedText->text, CarController::FormatSpeed(c.speed()));
  EXPECT_EQ(gm->SpeedText->text.size(), 2u) << "a car settling on the ground reads 0x";
  // 20 m/s times 3.6 is 72 km/h; the tolerance of 3 leaves room for what one physics step takes
  // off.
  c.body()->SetVelocity(c.node().forward() * 20.0f);
  rt.Frames(1);
  EXPECT_EQ(gm->SpeedText->text, CarController::FormatSpeed(c.speed()));
  EXPECT_NEAR(std::stof(gm->SpeedText->text), 72.0f, 3.0f);
}

TEST_F(GameManagerTest, BackToHomeLoadsTheGarageWithoutTouchingTheTimeScale) {
  // The test runtime needs a scene under this name, or the load would have nothing to open; one
  // object is enough for it.
  rt.runtime.scenes().Register("Garage", [](Scene& s) { s.CreateObject("Menu"); });
  Start();
  // Pausing first sets the time scale to 0, so a home button that reset it to 1 would be noticed.
  gm->Pause_Resume();
  gm->BackToHome();
  EXPECT_EQ(audio->LastPlayOf("click")->volumeScale, GameManager::kClickVolume);
  rt.Frames(1);
  EXPECT_EQ(rt.runtime.scenes().activeSceneName(), "Garage");
  EXPECT_EQ(Time::timeScale(), 0.0f);
  // The manager goes with its scene, so the shared reference must read as empty in the garage.
  EXPECT_FALSE(GameManager::instance);
}

}  // namespace
}  // namespace pc
