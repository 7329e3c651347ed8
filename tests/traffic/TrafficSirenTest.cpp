// Making way for the player's siren: a vehicle with the player close behind it
// on its lane moves over towards the kerb and slides across smoothly; where no
// lane towards the kerb is free it crawls along the kerb side of its own lane
// for a few seconds, then drives on. Nothing the siren does holds a vehicle up.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TrafficFixture.h"

namespace pc {
namespace {

using test::LaneSpec;
using test::RoadSpec;

// One road heading +z, 1 km: lane 0 at the kerb (x = 3.5), lane 1 in the middle (x = 0).
const std::vector<RoadSpec> kTwoLanes = {
    {{{{3.5f, 0.0f, 0.0f}, {3.5f, 0.0f, 1000.0f}}, {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1000.0f}}}}};

// One road heading +z, 1 km, with a single lane (its kerb to the right, at +x).
const std::vector<RoadSpec> kOneLane = {{{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1000.0f}}}}};

// A 100 m lane running into a second, 900 m one, straight on along +z.
const std::vector<RoadSpec> kChain = {{{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 100.0f}, {JointLaneData(1, 0)}}}},
                                      {{{{0.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 1000.0f}}}}};

class TrafficSirenTest : public test::TrafficTest {
 protected:
  void BuildWithSiren(const std::vector<RoadSpec>& roads = kTwoLanes) {
    Build(roads, [this](TrafficLaneManager& m) { m.IsPlayerSirenOn = [this] { return sirenOn; }; });
  }

  // The point of vehicle `id`'s record on its lane.
  Vector3 LanePoint(int id) {
    for (TrafficRoadData& road : manager->ActiveMapTrafficData->RoadData)
      for (TrafficLaneData& lane : road.Lanes)
        for (const AIVehicleLaneData& rec : lane.ActiveAIVehicles)
          if (rec.VehicleID == id) return lane.Bezier->GetPosition(rec.VehicleProgress, true);
    ADD_FAILURE() << "vehicle " << id << " has no lane record";
    return {};
  }
  // The player `behind` metres behind vehicle `id` on its lane (all lanes here run along +z).
  void Follow(int id, float behind) { PlacePlayer(LanePoint(id) - Vector3{0.0f, 0.0f, behind}); }
  // Frames (each after placing the player behind `id`) until `done` holds; -1 if it never does.
  int FramesFollowing(int id, float behind, const std::function<bool()>& done, int limit) {
    for (int f = 0; f < limit; ++f) {
      if (done()) return f;
      Follow(id, behind);
      rt.Frames(1);
    }
    return done() ? limit : -1;
  }

  bool sirenOn = true;
};

TEST_F(TrafficSirenTest, AVehicleMakesWayOnlyForASirenCloseBehindItOnItsLane) {
  struct Case {
    const char* name;
    bool siren;
    Vector3 player;  // the vehicle's lane point is (0, 0, 500)
    bool kerbLaneTaken;
    bool movesOver;
    bool crawls;
  };
  const Case cases[] = {
      {"siren 10 m behind", true, {0.0f, 0.0f, 490.0f}, false, true, false},
      {"siren 28 m behind, slightly aside", true, {1.5f, 0.0f, 472.0f}, false, true, false},
      {"siren off", false, {0.0f, 0.0f, 490.0f}, false, false, false},
      {"siren 40 m behind", true, {0.0f, 0.0f, 460.0f}, false, false, false},
      {"siren in the kerb lane", true, {3.5f, 0.0f, 490.0f}, false, false, false},
      {"siren behind, one lane over", true, {-5.0f, 0.0f, 490.0f}, false, false, false},
      {"kerb lane taken beside it", true, {0.0f, 0.0f, 490.0f}, true, false, true},
  };
  for (const Case& c : cases) {
    BuildWithSiren();
    sirenOn = c.siren;
    const int id = Spawn(0, 1, 0.5f);
    if (c.kerbLaneTaken) Spawn(0, 0, 0.503f);
    PlacePlayer(c.player);
    // The player keeps the same distance behind it, for 0.8 s.
    for (int f = 0; f < 40; ++f) {
      rt.Frames(1);
      PlacePlayer(c.player + Vector3{0.0f, 0.0f, (Record(id).VehicleProgress - 0.5f) * 1000.0f});
    }
    EXPECT_EQ(WhereIs(id), c.movesOver ? "0/0" : "0/1") << c.name;
    EXPECT_EQ(Car(id).IsChangingLane, c.movesOver || c.crawls) << c.name;
    EXPECT_EQ(Car(id).IsYieldingToSiren, c.crawls) << c.name;
    // A crawl starts once the driver has reacted, 0.5 s in.
    if (c.crawls)
      EXPECT_NEAR(Record(id).VehicleSpeed, 1.0f - (0.8f - TrafficLaneManager::kSirenYieldReaction),
                  2.5f * kDt)
          << c.name;
    else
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

TEST_F(TrafficSirenTest, OnAOneLaneStreetAVehicleCrawlsAsideForAtMostThreeSecondsThenDrivesOn) {
  BuildWithSiren(kOneLane);
  const int id = Spawn(0, 0, 0.3f);
  Follow(id, 10.0f);
  rt.Frames(1);
  EXPECT_EQ(Record(id).LastBlockageReason, BlockageType::PlayerSiren);
  // Half a second to react, driving on as before.
  ASSERT_EQ(FramesFollowing(
                id, 10.0f, [&] { return Car(id).IsYieldingToSiren; }, 100) +
                1,
            static_cast<int>(TrafficLaneManager::kSirenYieldReaction / kDt + 0.5f));
  EXPECT_GE(Record(id).VehicleSpeed, 1.0f - kDt);

  // A second later: down to a crawl and 1 m over towards the kerb (+x), where
  // the vehicle's placed position shows it. The record itself slows, not only
  // the copy the next step overwrites.
  ASSERT_EQ(FramesFollowing(
                id, 10.0f, [] { return false; }, 50),
            -1);
  EXPECT_TRUE(Car(id).IsYieldingToSiren);
  EXPECT_NEAR(Record(id).VehicleSpeed, TrafficLaneManager::kSirenYieldCrawl, 1e-5f);
  EXPECT_NEAR(CarPosition(id).x, TrafficLaneManager::kSirenYieldAside, 1e-3f);
  EXPECT_NEAR(CarPosition(id).z, LanePoint(id).z, 0.5f);

  // At most 3 s of that, the siren still 10 m behind; then normal speed, back in
  // the middle of its lane.
  const int crawlFrames = FramesFollowing(
      id, 10.0f, [&] { return !Car(id).IsYieldingToSiren; }, 200);
  EXPECT_NEAR((75 + crawlFrames) * kDt, TrafficLaneManager::kSirenYieldTime, 2.5f * kDt);
  ASSERT_GE(FramesFollowing(
                id, 10.0f, [&] { return Record(id).VehicleSpeed >= 1.0f; }, 50),
            0);
  ASSERT_GE(FramesFollowing(
                id, 10.0f, [&] { return !Car(id).IsChangingLane; }, 50),
            0);
  rt.Frames(1);
  EXPECT_NEAR(CarPosition(id).x, 0.0f, 1e-3f);
  for (int f = 0; f < 250; ++f) {
    Follow(id, 10.0f);
    rt.Frames(1);
    ASSERT_FALSE(Car(id).IsYieldingToSiren) << "it made way again with the same siren behind, frame " << f;
    ASSERT_GE(Record(id).VehicleSpeed, 1.0f);
  }
  // Once the siren has dropped back, it makes way again when the siren comes up behind it.
  Follow(id, 60.0f);
  rt.Frames(1);
  EXPECT_EQ(Car(id).SirenYieldTime, 0.0f);
  Follow(id, 10.0f);
  rt.Frames(1);
  EXPECT_EQ(Record(id).LastBlockageReason, BlockageType::PlayerSiren);
  EXPECT_GT(FramesFollowing(
                id, 10.0f, [&] { return Car(id).IsYieldingToSiren; }, 50),
            0);
}

TEST_F(TrafficSirenTest, AHeldUpVehicleStartsAgainOnceTheWayIsClearSirenOrNot) {
  enum class Hold { Nothing, VehicleAhead, NextLaneTaken, NothingKerbLaneFree };
  struct Case {
    const char* name;
    Hold hold;
    bool siren;
  };
  const Case cases[] = {
      {"stopped with nothing ahead, siren", Hold::Nothing, true},
      {"stopped in the middle lane, kerb lane free, siren", Hold::NothingKerbLaneFree, true},
      {"behind a stopped vehicle, siren", Hold::VehicleAhead, true},
      {"behind a stopped vehicle, no siren", Hold::VehicleAhead, false},
      {"at a lane end, next lane taken, siren", Hold::NextLaneTaken, true},
      {"at a lane end, next lane taken, no siren", Hold::NextLaneTaken, false},
  };
  for (const Case& c : cases) {
    BuildWithSiren(c.hold == Hold::NothingKerbLaneFree ? kTwoLanes : kChain);
    sirenOn = c.siren;
    int id = -1;
    int blocker = -1;
    float blockerAt = 0.0f;
    switch (c.hold) {
      case Hold::Nothing:
        id = Spawn(1, 0, 0.5f);
        break;
      case Hold::NothingKerbLaneFree:
        id = Spawn(0, 1, 0.5f);
        break;
      case Hold::VehicleAhead:
        id = Spawn(1, 0, 0.5f);
        blocker = Spawn(1, 0, blockerAt = 0.505f);
        break;
      case Hold::NextLaneTaken:
        id = Spawn(0, 0, 1.0f);
        blocker = Spawn(1, 0, blockerAt = 0.005f);
        break;
    }
    Record(id).VehicleSpeed = 0.0f;
    // Held for a second: the vehicle ahead (or at the start of the next lane) stands still.
    if (blocker >= 0) {
      const Vector3 start = LanePoint(id);
      for (int f = 0; f < 50; ++f) {
        Record(blocker).VehicleProgress = blockerAt;
        Record(blocker).VehicleSpeed = 0.0f;
        Follow(id, 10.0f);
        rt.Frames(1);
      }
      EXPECT_EQ(Record(id).VehicleSpeed, 0.0f) << c.name;
      EXPECT_EQ(LanePoint(id).z, start.z) << c.name;
      Record(blocker).VehicleProgress = 0.9f;
    }
    // The way is clear: it starts at once and is at its normal speed within 3 s
    // of making way and a second of speeding up, the siren 10 m behind all along.
    const float startZ = LanePoint(id).z;
    Follow(id, 10.0f);
    rt.Frames(2);
    EXPECT_GT(Record(id).VehicleSpeed, 0.0f) << c.name;
    // Into the next lane, or over into the free kerb lane.
    const std::string expected = c.hold == Hold::NextLaneTaken         ? "1/0"
                                 : c.hold == Hold::NothingKerbLaneFree ? "0/0"
                                                                       : "";
    if (!expected.empty()) {
      EXPECT_EQ(WhereIs(id), expected) << c.name;
    }
    EXPECT_EQ(FramesFollowing(
                  id, 10.0f, [] { return false; }, 50),
              -1);
    EXPECT_GT(LanePoint(id).z - startZ, 2.0f) << c.name << ": it moved within a second";
    const int toFull = FramesFollowing(
        id, 10.0f, [&] { return Record(id).VehicleSpeed >= 1.0f; }, 250);
    EXPECT_GE(toFull, 0) << c.name;
    EXPECT_LE((52 + toFull) * kDt, c.siren ? 4.1f : 1.1f) << c.name;
  }
}

TEST_F(TrafficSirenTest, NothingInsideAnIntersectionMakesWay) {
  // Road 0 runs into the crossing's lane 1/0 (along +z), which leads on to road 3;
  // road 2 waits to enter the crossing lane 1/1 (along +x), which may be entered
  // only while the crossing is empty.
  BuildWithSiren({{{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 100.0f}, {JointLaneData(1, 0)}}}},
                  {{{{0.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 130.0f}, {JointLaneData(3, 0)}},
                    {{-15.0f, 0.0f, 115.0f}, {15.0f, 0.0f, 115.0f}, {JointLaneData(4, 0)}, true}},
                   2},
                  {{{{-300.0f, 0.0f, 115.0f}, {-15.0f, 0.0f, 115.0f}, {JointLaneData(1, 1)}}}},
                  {{{{0.0f, 0.0f, 130.0f}, {0.0f, 0.0f, 1000.0f}}}},
                  {{{{15.0f, 0.0f, 115.0f}, {1000.0f, 0.0f, 115.0f}}}}});
  const int id = Spawn(0, 0, 0.95f);
  const int crossing = Spawn(2, 0, 0.5f);
  PlacePlayer({0.0f, 0.0f, 40.0f});
  ASSERT_GE(FramesUntil(
                [&] {
                  Record(crossing).VehicleProgress = 0.5f;
                  return WhereIs(id) == "1/0";
                },
                100),
            0);
  // Stopped inside the crossing, the siren 10 m behind it, the other vehicle
  // waiting to cross.
  Record(id).VehicleSpeed = 0.0f;
  Record(crossing).VehicleProgress = 1.0f;
  Record(crossing).VehicleSpeed = 0.0f;
  for (int f = 0; f < 10; ++f) {
    Follow(id, 10.0f);
    rt.Frames(1);
    EXPECT_EQ(Record(id).LastBlockageReason, BlockageType::None);
    EXPECT_FALSE(Car(id).IsYieldingToSiren);
  }
  // It speeds up exactly as without the siren, and keeps to its lane.
  EXPECT_NEAR(Record(id).VehicleSpeed, 10.0f * kDt, 1e-5f);
  EXPECT_FALSE(Car(id).IsChangingLane);
  EXPECT_NEAR(CarPosition(id).x, 0.0f, 1e-3f);
  EXPECT_EQ(WhereIs(crossing), "2/0");
  // It clears the crossing, and the other vehicle crosses.
  ASSERT_GE(FramesFollowing(
                id, 10.0f, [&] { return WhereIs(id) == "3/0"; }, 200),
            0);
  EXPECT_GE(FramesUntil([&] { return WhereIs(crossing) == "1/1"; }, 10), 0);
}

}  // namespace
}  // namespace pc
