/*
 * Runs the city with the demo driver switched on and checks the drive mostly from outside:
 * distance, road contact, tilt, speed, lanes and siren. Drive steps the runtime frame by frame and
 * folds what it sees into a DriveRecord, which the tests compare with the driver's own counters.
 * StartDemo has to come first, because the other helpers read the car and driver that exist after
 * it. Later tests put a barrier, a rolled car, an empty tank and a fall into water in the way, and
 * the last ones compare whole drives by seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GamePlayFixture.h"
#include "content/Settings.h"
#include "dressing/policeSirens.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/DeformableBody.h"
#include "platform/vehicle/OnScreenControls.h"
#include "scene/DemoDriver.h"
#include "scene/GameManager.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {
namespace {

using test::GamePlayFixture;
using test::HeadlessRuntime;

// What a drive looked like from outside the driver.
struct DriveRecord {
  // [Units: m] horizontal distance the car moved, teleports left out.
  float odometer = 0.0f;
  // Samples of a ray straight down from the car, and those that met the road.
  int samples = 0;
  int onRoad = 0;
  // [Units: s] the longest stretch the car spent with its roof down.
  float longestUpsideDown = 0.0f;
  // [Units: km/h]
  float topSpeed = 0.0f;
  // Raised only on frames whose current lane is in a junction, so 0 means that none was crossed.
  float topJunctionSpeed = 0.0f;
  // Counts flips in either direction: a siren that goes on and off again adds 2.
  int sirenChanges = 0;
  // The lanes driven, in order.
  std::vector<DemoDriver::LaneId> lanes;
  // The cast keeps the division from being done in integers, where 9 of 10 would give 0; a record
  // without samples gives 0.
  float RoadShare() const { return samples > 0 ? static_cast<float>(onRoad) / samples : 0.0f; }
};

class DemoDriverTest : public GamePlayFixture {
 public:
  // The settings are shared by the whole process, so the demoDriver override must not outlast the
  // test that made it.
  ~DemoDriverTest() override { Settings::Use(Settings{}); }

  // The city as the headless demo starts it: the setting on, the run seeded.
  void StartDemo(uint32_t seed) {
    // Seeding comes before Start so that random draws made while the city starts also follow the
    // seed.
    Random::Seed(seed);
    // A failed ASSERT leaves this method but not its caller, so a caller may go on with a null
    // driver.
    ASSERT_TRUE(Settings::Override("demoDriver", "1"));
    Start();
    driver = gm->GetComponent<DemoDriver>();
    ASSERT_NE(driver, nullptr);
  }

  // Looks the car up on each call, because a preset change replaces it; a reference kept across
  // ChangeControl would point at the old car.
  SceneNode& carNode() const { return gm->CurrentPlayerVehicle->node(); }

  // Tests valid() before the road number is used as an index; an IntersectionID of 0 or more marks
  // a junction road.
  bool InJunction(DemoDriver::LaneId lane) const {
    const MapTrafficData* map = TrafficLaneManager::Instance->ActiveMapTrafficData;
    return lane.valid() && map->RoadData[lane.road].IntersectionID >= 0;
  }

  // Starts from wherever the car is now and advances the game by the given time, so a second call
  // would continue the same drive with a new record.
  DriveRecord Drive(float seconds) {
    static const uint32_t kRoad = Layers::GetMask({"Road"});
    DriveRecord r;
    float upsideDown = 0.0f;
    Vector3 last = carNode().position();
    bool siren = policeSirens::Instance && policeSirens::Instance->IsSirenOn();
    // Adding 0.5 rounds to the nearest frame; a quotient of 2999.9998 would otherwise be cut to
    // 2999.
    const int frames = static_cast<int>(seconds / HeadlessRuntime::kDt + 0.5f);
    for (int f = 0; f < frames; ++f) {
      rt.Frames(1);
      const Vector3 p = carNode().position();
      const float step = Vector3::Distance({p.x, 0.0f, p.z}, {last.x, 0.0f, last.z});
      // A step of 5 m or more in one frame counts as a teleport and is dropped, so a reset or
      // respawn cannot inflate the distance.
      if (step < 5.0f) r.odometer += step;
      last = p;
      // The up axis points below the horizon once the car tilts past 90 degrees. One upright frame
      // sets the timer back to 0, so only unbroken stretches count.
      upsideDown = carNode().up().y < 0.0f ? upsideDown + HeadlessRuntime::kDt : 0.0f;
      r.longestUpsideDown = std::max(r.longestUpsideDown, upsideDown);
      r.topSpeed = std::max(r.topSpeed, car()->speed());
      const DemoDriver::LaneId lane = driver->currentLane();
      if (InJunction(lane)) r.topJunctionSpeed = std::max(r.topJunctionSpeed, car()->speed());
      // Adds a lane only when it differs from the last one: frames on A, A, B, A are stored as A,
      // B, A.
      if (lane.valid() && (r.lanes.empty() || !(r.lanes.back() == lane))) r.lanes.push_back(lane);
      // Compared with the last known state, so a siren already on at the start is no change, and a
      // frame without a siren keeps that state.
      if (policeSirens::Instance && policeSirens::Instance->IsSirenOn() != siren) {
        siren = !siren;
        ++r.sirenChanges;
      }
      if (f % 10 == 0) {
        ++r.samples;
        // The ray starts 0.5 m above the car's position and is 3 m long, so it finds road down to
        // 2.5 m below that position.
        if (Physics::Raycast(p + Vector3{0.0f, 0.5f, 0.0f}, Vector3::down(), 3.0f, kRoad)) ++r.onRoad;
      }
    }
    return r;
  }

  DemoDriver* driver = nullptr;
};

// 300 m in 60 s asks for an average of just 5 m/s, or 18 km/h, which leaves time for junctions and
// stops.
TEST_F(DemoDriverTest, TheDemoCarDrivesAMinuteThroughTheCityOnTheRoads) {
  StartDemo(12345u);
  const DriveRecord r = Drive(60.0f);
  EXPECT_GT(driver->routeDistance(), 300.0f);
  EXPECT_GT(r.odometer, 300.0f);
  EXPECT_GT(r.RoadShare(), 0.9f);
  EXPECT_LT(r.longestUpsideDown, 3.0f);
  EXPECT_GT(r.topSpeed, driver->CruiseSpeed * 0.9f) << "open road at cruising speed";
  EXPECT_GT(r.topJunctionSpeed, 0.0f) << "crossed a junction";
  // Means something only together with the check above, since a drive without junctions would
  // leave 0 and pass.
  EXPECT_LT(r.topJunctionSpeed, driver->JunctionSpeed * 1.15f) << "and slowed for it";
  EXPECT_GE(r.lanes.size(), 6u);
  EXPECT_GE(r.sirenChanges, 1);
  EXPECT_EQ(driver->resets(), 0);
}

TEST_F(DemoDriverTest, WithoutTheSettingTheDriverIsAbsentAndTheKeyboardDrives) {
  Start();
  EXPECT_EQ(gm->GetComponent<DemoDriver>(), nullptr);
  input->Hold(Key::W);
  rt.Frames(3);
  EXPECT_EQ(car()->input().throttle, 1.0f);
}

// Follows one blockage through its stages in order: stop, one reverse, turn round, drive away. The
// waits are upper limits, so each stage may finish sooner.
TEST_F(DemoDriverTest, ItStopsShortOfAnObstacleOnItsLaneBacksOffThenTurnsRound) {
  StartDemo(12345u);
  rt.Frames(2);
  // A barrier 8 m before the end of the lane the car starts on.
  const DemoDriver::LaneId lane = driver->currentLane();
  ASSERT_TRUE(lane.valid());
  const LaneBezierHandler& curve =
      *TrafficLaneManager::Instance->ActiveMapTrafficData->RoadData[lane.road].Lanes[lane.lane].Bezier;
  const Vector3 end = curve.GetPosition(1.0f, true);
  // The last tenth of the curve gives the direction of travel at the lane's end.
  const Vector3 along = (end - curve.GetPosition(0.9f, true)).normalized();
  // More than 20 m left along that direction puts the barrier, 8 m before the end, over 12 m ahead
  // of the car.
  ASSERT_GT(Vector3::Dot(end - carNode().position(), along), 20.0f);
  SceneObject& barrier = rt.scene().CreateObject("Barrier");
  barrier.SetLayer(std::string_view("Obstacle"));
  // Raised by 0.75 m, half the box's height, so that it stands on the lane; it faces along the
  // lane, which puts its 3 m width across it.
  barrier.node().SetPositionAndRotation(end - along * 8.0f + Vector3{0.0f, 0.75f, 0.0f},
                                        Quaternion::LookRotation(along));
  barrier.AddComponent<BoxCollider>().SetSize({3.0f, 1.5f, 1.0f});

  // Speed alone would not do, because the car has barely moved yet; the driver must also report an
  // obstacle.
  ASSERT_TRUE(RunUntil([&] { return driver->obstacleDistance() >= 0.0f && car()->speed() < 0.1f; }, 15.0f));
  EXPECT_GT(driver->obstacleDistance(), 1.0f);
  EXPECT_LT(driver->obstacleDistance(), DemoDriver::kStopGap + 1.0f);
  EXPECT_FALSE(car()->deformableBody()->deformed()) << "stopped without touching it";
  EXPECT_EQ(driver->reverses(), 0);

  ASSERT_TRUE(RunUntil([&] { return driver->turnArounds() == 1; }, 3.0f * DemoDriver::kPatience));
  EXPECT_EQ(driver->reverses(), 1) << "it backed off once before giving up on the lane";
  EXPECT_FALSE(car()->deformableBody()->deformed());
  const float route = driver->routeDistance();
  rt.Seconds(12.0f);
  EXPECT_GT(Vector3::Distance(carNode().position(), barrier.node().position()), 25.0f);
  EXPECT_GT(driver->routeDistance(), route + 25.0f);
}

TEST_F(DemoDriverTest, ItRightsARolledCarAndDrivesTheCarThatReplacesIt) {
  StartDemo(12345u);
  rt.Seconds(4.0f);
  const Vector3 p = carNode().position();
  // Keeps the heading but rolls the car by 180 degrees, lifted 1 m to clear the ground.
  carNode().SetPositionAndRotation(p + Vector3{0.0f, 1.0f, 0.0f},
                                   Quaternion::Euler(0.0f, carNode().eulerAngles().y, 180.0f));
  // Without this the car would keep its driving speed and slide on while upside down.
  car()->body()->SetVelocity(Vector3::zero());
  car()->body()->SetAngularVelocity(Vector3::zero());
  ASSERT_TRUE(RunUntil([&] { return driver->resets() == 1; }, 2.0f * DemoDriver::kFlippedTime + 1.0f));
  rt.Seconds(1.0f);
  // An up.y of 0.95 allows a tilt of about 18 degrees.
  EXPECT_GT(carNode().up().y, 0.95f);
  float route = driver->routeDistance();
  rt.Seconds(5.0f);
  EXPECT_GT(driver->routeDistance(), route + 20.0f) << "on its wheels and on its way";

  // A preset change builds a new car where the old one was.
  SceneObject* old = gm->CurrentPlayerVehicle.get();
  gm->ChangeControl("Arcade");
  rt.Frames(1);
  // The old pointer is only compared here, not followed, as its car may be gone after the frame.
  ASSERT_NE(gm->CurrentPlayerVehicle.get(), old);
  route = driver->routeDistance();
  const Vector3 from = carNode().position();
  rt.Seconds(6.0f);
  EXPECT_GT(Vector3::Distance(carNode().position(), from), 20.0f);
  EXPECT_GT(driver->routeDistance(), route + 20.0f);
  EXPECT_EQ(car()->input().steer, driver->command().steer);
  EXPECT_EQ(car()->input().throttle, driver->command().throttle);

  // Switched off, it hands the car back to the keyboard and gamepad.
  driver->SetEnabled(false);
  input->Hold(Key::S);
  rt.Frames(3);
  EXPECT_EQ(car()->input().throttle, -1.0f);
  input->Release(Key::S);
  driver->SetEnabled(true);
  rt.Frames(3);
  EXPECT_EQ(car()->input().throttle, driver->command().throttle);
}

TEST_F(DemoDriverTest, ItRefuelsAnEmptyTankAndDrivesOnAfterTheWaterRespawn) {
  StartDemo(12345u);
  rt.Seconds(3.0f);
  // The car stops when the next fuel tick finds the count at 0, so a wait of 2 s covers it.
  gm->count = 0;
  ASSERT_TRUE(RunUntil([&] { return !car()->engineRunning(); }, 2.0f));
  ASSERT_TRUE(RunUntil([&] { return car()->engineRunning(); },
                       GameManager::kFuelEndDelay + GameManager::kRefillSeconds + 1.0f));
  EXPECT_FALSE(gm->Fuel_Panel->showing());
  EXPECT_TRUE(gm->fuelTimerRunning());
  EXPECT_EQ(gm->count, GameManager::kTankTicks);

  // Over the water, well away from its shore.
  const Vector3 water = Object("Water").node().position();
  carNode().SetPosition({water.x - 60.0f, 3.0f, water.z});
  ASSERT_TRUE(RunUntil([&] { return gm->respawingOnce; }, 3.0f));
  // Read while the respawn is still pending, so a search made as the car comes back counts as new.
  const int searches = driver->routeSearches();
  ASSERT_TRUE(RunUntil([&] { return !gm->respawingOnce; }, 6.0f));
  const Vector3 respawned = carNode().position();
  const float route = driver->routeDistance();
  // The respawn point lies off the lanes, the car facing wherever it fell: finding
  // the way onto a lane takes a loop.
  rt.Seconds(20.0f);
  EXPECT_GT(driver->routeSearches(), searches) << "a new route from where the car came back";
  EXPECT_GT(Vector3::Distance(carNode().position(), respawned), 50.0f);
  EXPECT_GT(driver->routeDistance(), route + 50.0f);
  EXPECT_FALSE(gm->respawingOnce);
}

// A whole city in a fresh runtime for each drive, as two runs of the game would have.
class FreshDemo : public DemoDriverTest {
 public:
  // googletest declares TestBody pure virtual; the empty body allows the fixture to be created by
  // hand.
  void TestBody() override {}
};

// The fixture is a local, so its city is torn down on return and the position must be copied out
// first. If the driver is missing, the record is empty and position is left untouched.
DriveRecord DriveFresh(uint32_t seed, float seconds, Vector3& position) {
  FreshDemo run;
  run.StartDemo(seed);
  if (!run.driver) return {};
  DriveRecord r = run.Drive(seconds);
  position = run.carNode().position();
  return r;
}

TEST(DemoDriverRouteTest, ASeededDriveRepeatsExactlyAndAnotherSeedTakesAnotherWay) {
  Vector3 first, again, other;
  const DriveRecord a = DriveFresh(7u, 30.0f, first);
  const DriveRecord b = DriveFresh(7u, 30.0f, again);
  const DriveRecord c = DriveFresh(8u, 30.0f, other);
  // Guards the comparisons below: two drives that failed to start would have equal, empty lane
  // lists.
  ASSERT_GE(a.lanes.size(), 4u);
  // Compared exactly, without a tolerance, because any difference in one frame could grow over the
  // drive.
  EXPECT_EQ(first.x, again.x);
  EXPECT_EQ(first.y, again.y);
  EXPECT_EQ(first.z, again.z);
  EXPECT_TRUE(a.lanes == b.lanes);
  EXPECT_FALSE(a.lanes == c.lanes);
  EXPECT_GT(Vector3::Distance(first, other), 10.0f);
}

}  // namespace
}  // namespace pc
