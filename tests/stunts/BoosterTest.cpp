/*
 * Puts a car through flights in a small hand-made world and checks what the stunt component shows,
 * stores and does to gravity and the camera. Build() has to run first in each fixture test,
 * because the pointers the tests use are null until then. Flights are made by moving the car, and
 * a jump grows by 0.2 for each airborne frame, so the tests count frames. A landing with a record
 * shows the best-score panel, and the bests are stored when it goes two seconds later. The trigger
 * tests add a gravity zone and a ramp kick to the same world.
 */
#include <gtest/gtest.h>

#include <string>

#include "HeadlessRuntime.h"
#include "TempFolder.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UIText.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/CarRig.h"
#include "platform/vehicle/ChaseCamera.h"
#include "platform/vehicle/VehicleBehavior.h"
#include "scene/GameManager.h"
#include "scene/SavedProgress.h"
#include "stunts/Booster.h"

namespace pc::test {
namespace {

// A floor 100 m square with its top at y = 0, the driving screen's stunt texts
// and best-score panel on a scene controller that never starts (the stunt
// component only reads its fields), a chase camera, and a car settled on the
// floor. The stunt component is added to the car once it stands still, so the
// drop onto the floor is no flight.
class BoosterTest : public ::testing::Test {
 protected:
  static constexpr float kFloorHalf = 50.0f;

  BoosterTest() {
    // The store is opened before any world exists, since the stunt component takes its earlier
    // bests from it.
    StoreOpenResult opened = KeyValueStore::Default().Open(folder.Path() / KeyValueStore::kDefaultFileName);
    if (!opened.ok) throw std::runtime_error(opened.error);
    VehicleBehavior::Reset();
  }
  // This body runs before the members are destroyed, and they go in reverse order: the store is
  // closed first, then the runtime goes, and the temp folder last.
  ~BoosterTest() override {
    GameManager::instance.reset();
    KeyValueStore::Default().Close();
    VehicleBehavior::Reset();
  }

  // Builds the world with the car at `carAt` heading +z and settles it.
  void Build(const Vector3& carAt = {0.0f, 1.0f, 0.0f}, bool resetScore = false) {
    rt.Load("Stunts", [&](Scene& s) {
      SceneObject& floor = s.CreateObject("Floor");
      floor.node().SetPosition({0.0f, -0.5f, 0.0f});
      floor.AddComponent<BoxCollider>().SetSize({2 * kFloorHalf, 1.0f, 2 * kFloorHalf});

      SceneObject& screen = s.CreateObject("Screen");
      // Switched off before the controller is added, so that it exists for its fields but does not
      // start.
      screen.SetActive(false);
      GameManager& gm = screen.AddComponent<GameManager>();
      GameManager::instance = gm;
      SceneObject& camera = s.CreateObject("MainCamera");
      camera.AddComponent<ChaseCamera>();
      gm.MainCamera = camera;
      SceneObject& best = s.CreateObject("HighScore");
      gm.HighScore = best.AddComponent<UIPanel>();
      // The fixture hands these two texts to no one; the first flight test checks that the stunt
      // component has found each of them.
      bestHeight = &s.CreateObject("BestHeight", &best.node()).AddComponent<UIText>();
      bestJump = &s.CreateObject("BestJump", &best.node()).AddComponent<UIText>();
      // Hidden from the start, so a panel that shows later was opened by a landing.
      best.SetActive(false);
      gm.bigAirText = s.CreateObject("bigAirText").AddComponent<UIText>();
      gm.Jumptext = s.CreateObject("Jumptext").AddComponent<UIText>();
      panel = gm.HighScore.get();
      liveAir = gm.bigAirText.get();
      liveJump = gm.Jumptext.get();
      cameraRig = camera.GetComponent<ChaseCamera>();

      SceneObject& root = s.CreateObject("Car");
      root.node().SetPosition(carAt);
      car = &CarRig::Build(root);
    });
    rt.Seconds(2.0f);
    // All heights in the tests are measured from this settled position, which is why the car first
    // gets two seconds to come to rest.
    rest = car->node().position();
    stunt = &car->owner().AddComponent<Booster>();
    // Set before the component's first frame, which is the last moment at which it can still
    // affect how the component starts.
    stunt->ResetScore = resetScore;
    rt.Frames(1);
  }

  // Puts the car `height` metres above where it rests, standing still, for
  // `frames` frames, then back on the floor for one frame.
  void Flight(float height, int frames) {
    Lift(height);
    rt.Frames(frames);
    Land();
  }
  // Runs no frame itself, so the caller decides how many airborne frames there are. Clearing the
  // velocity keeps speed from an earlier fall out of the new flight.
  void Lift(float height) {
    car->node().SetPosition(rest + Vector3{0.0f, height, 0.0f});
    car->body()->SetVelocity(Vector3::zero());
  }
  void Land() {
    car->node().SetPosition(rest);
    car->body()->SetVelocity(Vector3::zero());
    // The stunt component needs this frame to notice the wheels on the floor and handle the
    // landing.
    rt.Frames(1);
  }
  // Returns -1 for a missing key, which no test stores as a best.
  float Stored(std::string_view key) const { return SavedProgress::GetFloat(key, -1.0f); }

  TempFolder folder{"pc-booster"};
  HeadlessRuntime rt;
  CarController* car = nullptr;
  Booster* stunt = nullptr;
  UIPanel* panel = nullptr;
  UIText* bestHeight = nullptr;
  UIText* bestJump = nullptr;
  UIText* liveAir = nullptr;
  UIText* liveJump = nullptr;
  ChaseCamera* cameraRig = nullptr;
  Vector3 rest;
};

TEST(BoosterFormat, ValuesShowTwoDigitsBeforeThePointAndOneAfter) {
  // Rounding comes before padding: 9.96 becomes 10.0 and 7.25 goes up to 07.3. Longer numbers are
  // not cut, a minus sign stands in front of the padding, and -0.04 rounds to zero and loses its
  // sign.
  const struct {
    float value;
    const char* text;
  } cases[] = {{0.0f, "00.0"},   {2.0f, "02.0"},     {7.25f, "07.3"},  {9.96f, "10.0"},
               {12.34f, "12.3"}, {123.46f, "123.5"}, {-1.5f, "-01.5"}, {-0.04f, "00.0"}};
  for (const auto& c : cases) EXPECT_EQ(Booster::FormatValue(c.value), c.text) << c.value;
}

TEST_F(BoosterTest, FirstFlightWithAnEmptyStoreShowsTheHeightAndItsLandingAnnouncesAndStoresARecord) {
  Build();
  ASSERT_FALSE(stunt->once);
  ASSERT_TRUE(stunt->IsGounded);
  EXPECT_EQ(stunt->highBigAirText.get(), bestHeight);
  EXPECT_EQ(stunt->highJumpText.get(), bestJump);

  Lift(5.0f);
  rt.Frames(1);
  EXPECT_FALSE(stunt->IsGounded);
  EXPECT_TRUE(stunt->once);
  const float top = stunt->BigAir;
  // BigAir is a height in the world, not above the floor, so rest.y is part of it. The 0.1 m of
  // slack allows for the fall during the frame.
  EXPECT_GT(top, rest.y + 4.9f);
  EXPECT_EQ(liveAir->text, "Big Air: " + Booster::FormatValue(top) + "m");
  EXPECT_EQ(liveJump->text, "Jump: 00.2m");

  rt.Frames(4);
  Land();
  EXPECT_FALSE(stunt->once);
  EXPECT_EQ(liveAir->text, "");
  EXPECT_EQ(liveJump->text, "");
  EXPECT_FLOAT_EQ(stunt->Jump, 0.0f);
  EXPECT_TRUE(panel->showing());
  // One frame and then four more were airborne, 5 × 0.2 = 1.0; the landing frame adds nothing.
  EXPECT_EQ(bestJump->text, "High Jump:01.0m");
  EXPECT_EQ(bestHeight->text, "Big Air:" + Booster::FormatValue(top) + "m");
  EXPECT_FLOAT_EQ(Stored(SavedProgress::kBigAir), -1.0f) << "stored only when the panel goes";

  // Checks at 1.9 s and 2.1 s after the landing close in on the two seconds from both sides.
  rt.Seconds(1.9f);
  EXPECT_TRUE(panel->showing());
  rt.Seconds(0.2f);
  EXPECT_FALSE(panel->showing());
  EXPECT_EQ(Stored(SavedProgress::kBigAir), stunt->BigAir);
  EXPECT_EQ(Stored(SavedProgress::kHighJump), stunt->Highjump);
}

TEST_F(BoosterTest, AFlightThatBeatsNeitherBestClearsTheLiveTextsAndShowsNoPanel) {
  Build();
  Flight(5.0f, 10);
  // Long enough for the first record to be stored and its panel to go, so the second flight is
  // compared with settled bests.
  rt.Seconds(2.5f);
  ASSERT_FALSE(panel->showing());
  const float air = stunt->BigAir, jump = stunt->Highjump;

  Lift(2.0f);
  // Three frames make 0.6 against a best of 2.0, and 2 m is below the earlier 5 m, so neither best
  // is beaten.
  rt.Frames(3);
  EXPECT_EQ(liveAir->text, "") << "below the best height nothing is shown";
  EXPECT_EQ(liveJump->text, "Jump: 00.6m");
  Land();
  EXPECT_EQ(liveAir->text, "");
  EXPECT_EQ(liveJump->text, "");
  EXPECT_FALSE(panel->showing());
  EXPECT_FALSE(stunt->once);
  EXPECT_EQ(stunt->BigAir, air);
  EXPECT_EQ(stunt->Highjump, jump);
}

TEST_F(BoosterTest, TenFramesInTheAirGiveAJumpOfTwo) {
  Build();
  Lift(5.0f);
  rt.Frames(10);
  EXPECT_EQ(liveJump->text, "Jump: 02.0m");
  EXPECT_NEAR(stunt->Jump, 2.0f, 1e-5f);
  Land();
  EXPECT_EQ(bestJump->text, "High Jump:02.0m");
}

TEST_F(BoosterTest, FramesDrawnWhileThePauseHoldsTheClockAddNothingToAJump) {
  Build();
  Lift(5.0f);
  rt.Frames(3);
  Time::SetTimeScale(0.0f);
  // Frames still run while the clock stands still. Were they counted, 50 of them would add 10.0 to
  // the 0.6 already there.
  rt.Frames(50);
  EXPECT_NEAR(stunt->Jump, 0.6f, 1e-5f);
  EXPECT_EQ(liveJump->text, "Jump: 00.6m");
  // The time scale is global, so it has to go back to 1 for the last two frames to count and for
  // later tests.
  Time::SetTimeScale(1.0f);
  rt.Frames(2);
  EXPECT_NEAR(stunt->Jump, 1.0f, 1e-5f);
}

TEST_F(BoosterTest, ABumpThatLiftsOnlyTheFrontLeftWheelCountsAsAFlight) {
  // A deck 1 m high with its north-west quarter missing: the car stands on it
  // with its front-left wheel over the gap and its weight toward the rear-right,
  // so it stands on the other three wheels.
  Build();
  ASSERT_FALSE(stunt->once);
  // The first part covers x from 0 to 10 over the full length, the second x from -10 to 0 behind z
  // = 0. That leaves the gap at negative x and positive z, under the front-left wheel of a car
  // facing +z.
  const struct {
    Vector3 centre, size;
  } deck[] = {{{5.0f, 0.5f, 0.0f}, {10.0f, 1.0f, 20.0f}}, {{-5.0f, 0.5f, -5.0f}, {10.0f, 1.0f, 10.0f}}};
  for (const auto& d : deck) {
    SceneObject& part = rt.scene().CreateObject("Deck");
    part.node().SetPosition(d.centre);
    part.AddComponent<BoxCollider>().SetSize(d.size);
  }
  car->body()->SetCenterOfMass({0.35f, -0.35f, -0.5f});
  car->node().SetPosition(rest + Vector3{0.0f, 1.0f, 0.0f});
  car->body()->SetVelocity(Vector3::zero());
  rt.Seconds(0.5f);
  std::string grounded;
  for (const auto& w : car->wheels()) grounded += w.collider->isGrounded() ? "1" : "0";
  EXPECT_FALSE(car->frontLeftWheel()->isGrounded());
  EXPECT_EQ(grounded, "0111") << "front left, front right, rear left, rear right";
  EXPECT_FALSE(stunt->IsGounded);
  EXPECT_TRUE(stunt->once);
  // More than 4.0 takes over 20 counted frames in this half second, so the flight went on while
  // three wheels were standing on the deck.
  EXPECT_GT(stunt->Jump, 4.0f);
}

TEST_F(BoosterTest, ARecordIsStoredWhenTheCarGoesWithinTheTwoSeconds) {
  Build();
  Flight(5.0f, 10);
  ASSERT_TRUE(panel->showing());
  // Copied now, because the component is destroyed along with its car.
  const float air = stunt->BigAir, jump = stunt->Highjump;
  rt.Seconds(1.0f);
  Destroy(car->owner());
  rt.Frames(1);
  EXPECT_EQ(Stored(SavedProgress::kBigAir), air);
  EXPECT_EQ(Stored(SavedProgress::kHighJump), jump);
  EXPECT_FALSE(panel->showing());
}

TEST_F(BoosterTest, EachLandingBeforeTheStoreAnnouncesTheRecordAgain) {
  Build();
  Flight(5.0f, 10);
  rt.Seconds(0.5f);
  // Emptied so that the check below passes only if the second landing writes the text again. That
  // flight reaches just 0.4, yet the panel still shows the 2.0 that has not been stored.
  bestJump->text.clear();
  Flight(1.0f, 2);
  EXPECT_TRUE(panel->showing());
  EXPECT_EQ(bestJump->text, "High Jump:02.0m");
  EXPECT_EQ(stunt->pendingStores(), 2);
  // Covers both waiting stores, since the second one was started by the landing just before.
  rt.Seconds(2.5f);
  EXPECT_EQ(stunt->pendingStores(), 0);
  EXPECT_FALSE(panel->showing());
  EXPECT_EQ(Stored(SavedProgress::kHighJump), stunt->Highjump);
}

TEST_F(BoosterTest, ResetScoreDeletesTheStoredBestsAndTheNextLandingStoresTheOnesInMemory) {
  // Stored before Build(), so the component loads 30 and 8 into memory before it deletes the keys.
  // The short hop then beats neither number, but with nothing stored its landing still announces
  // and stores them.
  SavedProgress::SetFloat(SavedProgress::kBigAir, 30.0f);
  SavedProgress::SetFloat(SavedProgress::kHighJump, 8.0f);
  Build({0.0f, 1.0f, 0.0f}, true);
  EXPECT_FLOAT_EQ(Stored(SavedProgress::kBigAir), -1.0f);
  EXPECT_FLOAT_EQ(Stored(SavedProgress::kHighJump), -1.0f);
  EXPECT_FLOAT_EQ(stunt->BigAir, 30.0f);
  EXPECT_FLOAT_EQ(stunt->Highjump, 8.0f);

  Flight(1.0f, 2);
  EXPECT_TRUE(panel->showing());
  EXPECT_EQ(bestHeight->text, "Big Air:30.0m");
  EXPECT_EQ(bestJump->text, "High Jump:08.0m");
  rt.Seconds(2.1f);
  EXPECT_FLOAT_EQ(Stored(SavedProgress::kBigAir), 30.0f);
  EXPECT_FLOAT_EQ(Stored(SavedProgress::kHighJump), 8.0f);
}

// A gravity zone east of the car, and a ramp's kick trigger ahead of it.
class BoosterTriggerTest : public BoosterTest {
 protected:
  void BuildWithTriggers() {
    Build();
    Scene& s = rt.scene();
    SceneObject& zone = s.CreateObject("Zone");
    zone.SetTag("GravityTrigger");
    // The zone spans x from 17 to 23 and the kick trigger z from 18 to 22, so the car at the
    // origin starts outside both.
    zone.node().SetPosition({20.0f, 2.0f, 0.0f});
    auto& box = zone.AddComponent<BoxCollider>();
    box.SetSize({6.0f, 4.0f, 6.0f});
    box.SetTrigger(true);
    SceneObject& kick = s.CreateObject("Boost");
    kick.SetTag("Booster");
    kick.node().SetPosition({0.0f, 1.0f, 20.0f});
    auto& trigger = kick.AddComponent<BoxCollider>();
    trigger.SetSize({4.0f, 2.0f, 4.0f});
    trigger.SetTrigger(true);
    rt.Frames(1);
  }
  void Teleport(const Vector3& at, const Vector3& velocity = Vector3::zero()) {
    car->node().SetPosition(at);
    car->body()->SetVelocity(velocity);
    // Trigger entries and exits are noticed while a frame runs, not when the position is set.
    rt.Frames(1);
  }
};

TEST_F(BoosterTriggerTest, AGravityZoneTurnsGravityUpAndLeavingItRestoresNormalGravityWhateverItWas) {
  BuildWithTriggers();
  // An unusual gravity is set first, to show that leaving the zone sets the normal value and does
  // not bring back the one found on entry.
  Physics::SetGravity({0.0f, -3.0f, 0.0f});
  Teleport({20.0f, rest.y, 0.0f});
  EXPECT_EQ(Physics::gravity(), Booster::kZoneGravity);
  EXPECT_FLOAT_EQ(cameraRig->height(), -1.7f);
  EXPECT_TRUE(stunt->insideGravityZone());
  Teleport(rest);
  EXPECT_EQ(Physics::gravity(), Booster::kNormalGravity);
  EXPECT_FLOAT_EQ(cameraRig->height(), 1.7f);
}

TEST_F(BoosterTriggerTest, ACarDestroyedInsideAGravityZoneLeavesNormalGravityBehind) {
  BuildWithTriggers();
  Teleport({20.0f, rest.y, 0.0f});
  ASSERT_EQ(Physics::gravity(), Booster::kZoneGravity);
  // The car does not drive out of the zone, so its destruction has to restore gravity, which is
  // global and would otherwise outlast it.
  Destroy(car->owner());
  rt.Frames(1);
  EXPECT_EQ(Physics::gravity(), Booster::kNormalGravity);
  EXPECT_FLOAT_EQ(cameraRig->height(), 1.7f);
}

TEST_F(BoosterTriggerTest, ACarRecreatedInsideAGravityZoneKeepsGravityUpUntilTheLastCarGoes) {
  BuildWithTriggers();
  Teleport({20.0f, rest.y, 0.0f});
  // The new car is made in the old one's place before the old one goes.
  SceneObject& root = rt.scene().CreateObject("NewCar");
  root.node().SetPosition({20.0f, rest.y, 0.0f});
  CarRig::Build(root);
  // For a while two components are inside the zone. Removing the first must not restore gravity
  // while the second is still there; only the last one to go may do that.
  Booster& second = root.AddComponent<Booster>();
  rt.Frames(2);
  ASSERT_TRUE(second.insideGravityZone());
  Destroy(car->owner());
  rt.Frames(1);
  EXPECT_EQ(Physics::gravity(), Booster::kZoneGravity);
  EXPECT_FLOAT_EQ(cameraRig->height(), -1.7f);
  Destroy(root);
  rt.Frames(1);
  EXPECT_EQ(Physics::gravity(), Booster::kNormalGravity);
}

TEST_F(BoosterTriggerTest, ARampTriggerAddsTenMetresASecondAlongTheMotionAndNothingToACarAtRest) {
  BuildWithTriggers();
  Teleport({0.0f, rest.y, 20.0f});
  EXPECT_LT(car->body()->velocity().magnitude(), 0.5f) << "at rest: no kick";
  // Moves the car out of the trigger, so that rolling in below counts as a new entry.
  Teleport(rest);
  // Rolling north at 5 m/s into the trigger.
  car->node().SetPosition({0.0f, rest.y, 15.0f});
  car->body()->SetVelocity({0.0f, 0.0f, 5.0f});
  // Stops at the first frame with the kick, before drag can take much off 5 + 10 = 15 m/s. The
  // limit of 30 frames makes a missing kick fail the check instead of looping forever.
  for (int i = 0; i < 30 && car->body()->velocity().magnitude() < 10.0f; ++i) rt.Frames(1);
  const Vector3 v = car->body()->velocity();
  EXPECT_NEAR(v.z, 15.0f, 0.5f);
  EXPECT_NEAR(v.x, 0.0f, 0.2f);
}

}  // namespace
}  // namespace pc::test
