// Making way for the player's siren: a vehicle with the player close behind it
// on its lane moves over towards the kerb and slides across smoothly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TrafficFixture.h"

namespace pc {
namespace {

using test::LaneSpec;
using test::RoadSpec;

// One road heading +z, 1 km: lane 0 at the kerb (x = 3.5), lane 1 in the middle (x = 0).
const std::vector<RoadSpec> kTwoLanes = {{{{{3.5f, 0.0f, 0.0f}, {3.5f, 0.0f, 1000.0f}},
                                           {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1000.0f}}}}};

class TrafficSirenTest : public test::TrafficTest {
 protected:
  void BuildWithSiren() {
    Build(kTwoLanes, [this](TrafficLaneManager& m) { m.IsPlayerSirenOn = [this] { return sirenOn; }; });
  }
  bool sirenOn = true;
};

TEST_F(TrafficSirenTest, AVehicleMakesWayOnlyForASirenCloseBehindItOnItsLane) {
  struct Case {
    const char* name;
    bool siren;
    Vector3 player;  // the vehicle's lane point is (0, 0, 500)
    bool kerbLaneTaken;
    bool yields;
  };
  const Case cases[] = {
      {"siren 10 m behind", true, {0.0f, 0.0f, 490.0f}, false, true},
      {"siren 28 m behind, slightly aside", true, {1.5f, 0.0f, 472.0f}, false, true},
      {"siren off", false, {0.0f, 0.0f, 490.0f}, false, false},
      {"siren 40 m behind", true, {0.0f, 0.0f, 460.0f}, false, false},
      {"siren in the kerb lane", true, {3.5f, 0.0f, 490.0f}, false, false},
      {"siren behind, one lane over", true, {-5.0f, 0.0f, 490.0f}, false, false},
      {"kerb lane taken beside it", true, {0.0f, 0.0f, 490.0f}, true, false},
  };
  for (const Case& c : cases) {
    BuildWithSiren();
    sirenOn = c.siren;
    const int id = Spawn(0, 1, 0.5f);
    if (c.kerbLaneTaken) Spawn(0, 0, 0.503f);
    PlacePlayer(c.player);
    // The player keeps the same distance behind it.
    for (int f = 0; f < 5; ++f) {
      rt.Frames(1);
      PlacePlayer(c.player + Vector3{0.0f, 0.0f, (Record(id).VehicleProgress - 0.5f) * 1000.0f});
    }
    EXPECT_EQ(WhereIs(id), c.yields ? "0/0" : "0/1") << c.name;
    EXPECT_EQ(Car(id).IsChangingLane, c.yields) << c.name;
    EXPECT_GE(Record(id).VehicleSpeed, 1.0f) << c.name;
  }
}

TEST_F(TrafficSirenTest, TheLaneChangeKeepsTheRecordAndSlidesTheVehicleAcross) {
  BuildWithSiren();
  const int id = Spawn(0, 1, 0.5f);
  PlacePlayer({0.0f, 0.0f, 490.0f});
  rt.Frames(1);
  ASSERT_EQ(WhereIs(id), "0/0");
  const AIVehicleLaneData& rec = Record(id);
  EXPECT_EQ(rec.CalculationMode, 0);
  EXPECT_FLOAT_EQ(rec.VehicleSpeed, 1.0f);
  EXPECT_EQ(rec.LastBlockageReason, BlockageType::PlayerSiren);
  EXPECT_EQ(Lane(0, 1).TotalActiveAIVehicles, 0);
  EXPECT_EQ(Lane(0, 0).TotalActiveAIVehicles, 1);
  // Old lane point minus new lane point, less one step of blending.
  EXPECT_NEAR(Car(id).LaneChangePositionOffset.x, -3.5f + 2.5f * kDt, 1e-4f);
  EXPECT_NEAR(Car(id).LaneChangePositionOffset.z, 0.0f, 1e-4f);
  EXPECT_NEAR(CarPosition(id).x, 0.0f + 2.5f * kDt, 1e-3f);

  float lastX = CarPosition(id).x;
  int frames = 0;
  while (Car(id).IsChangingLane && frames < 200) {
    rt.Frames(1);
    ++frames;
    const float x = CarPosition(id).x;
    EXPECT_GE(x, lastX - 1e-4f);
    EXPECT_LE(x - lastX, 2.5f * kDt + 0.1f + 1e-4f);
    lastX = x;
  }
  // 3.5 m at 2.5 m/s.
  EXPECT_NEAR(frames * kDt, 1.4f, 0.1f);
  EXPECT_EQ(Car(id).LaneChangePositionOffset, Vector3::zero());
  rt.Frames(1);
  EXPECT_NEAR(CarPosition(id).x, 3.5f, 1e-3f);
  EXPECT_FLOAT_EQ(Record(id).VehicleSpeed, 1.0f);
}

TEST_F(TrafficSirenTest, AtTheKerbAVehicleOnlyEasesOffAndOnAnIntersectionNothingHappens) {
  BuildWithSiren();
  const int id = Spawn(0, 0, 0.5f);
  PlacePlayer({3.5f, 0.0f, 490.0f});
  rt.Frames(1);
  EXPECT_EQ(WhereIs(id), "0/0");
  EXPECT_EQ(Record(id).LastBlockageReason, BlockageType::PlayerSiren);
  EXPECT_FALSE(Car(id).IsChangingLane);
  EXPECT_FLOAT_EQ(Record(id).VehicleSpeed, 1.0f);
  EXPECT_NEAR(Car(id).Speed, 1.0f - kDt, 1e-5f);

  // The same two lanes as a piece of an intersection: the vehicle arrives there
  // from a lane before it and keeps its lane.
  Build({{{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 100.0f}, {JointLaneData(1, 1)}}}},
         {{{{3.5f, 0.0f, 100.0f}, {3.5f, 0.0f, 160.0f}}, {{0.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 160.0f}}}, 2}},
        [this](TrafficLaneManager& m) { m.IsPlayerSirenOn = [this] { return sirenOn; }; });
  const int crossing = Spawn(0, 0, 0.95f);
  PlacePlayer({0.0f, 0.0f, 90.0f});
  ASSERT_GE(FramesUntil([&] { return WhereIs(crossing) == "1/1"; }, 100), 0);
  for (int f = 0; f < 30; ++f) {
    PlacePlayer({0.0f, 0.0f, 100.0f + Record(crossing).VehicleProgress * 60.0f - 10.0f});
    rt.Frames(1);
  }
  EXPECT_EQ(WhereIs(crossing), "1/1");
  EXPECT_FALSE(Car(crossing).IsChangingLane);
}

}  // namespace
}  // namespace pc
