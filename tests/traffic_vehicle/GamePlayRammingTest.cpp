// The city as the game builds it: the player's car rams traffic off its lanes,
// and every rammed vehicle ends up back on its lane under the traffic manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/vehicle/CarController.h"
#include "scene/GamePlayFixture.h"
#include "traffic/LaneBezierHandler.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic_vehicle/AICarHandler.h"

namespace pc::test {
namespace {

class GamePlayRamming : public GamePlayFixture {
 protected:
  void StartCity(ActionWhenHit action) {
    Random::Seed(3);
    Start();
    traffic = TrafficLaneManager::Instance.get();
    ASSERT_NE(traffic, nullptr);
    traffic->TrafficActionWhenHit = action;
    ASSERT_EQ(traffic->TotalAIVehicles, 50);
    rt.Seconds(2.0f);
  }

  VehicleTrafficData& Car(int id) { return traffic->CarObjects[static_cast<size_t>(id)]; }
  AICarHandler& Handler(int id) { return static_cast<AICarHandler&>(*Car(id).CarHandler); }
  Vector3 At(int id) { return Car(id).VehicleObj->node().position(); }
  SceneObject& Player() { return car()->owner(); }

  // Vehicle `id`'s lane record, and the lane that holds it.
  const AIVehicleLaneData* Record(int id, TrafficLaneData** laneOut = nullptr) {
    for (TrafficRoadData& road : traffic->ActiveMapTrafficData->RoadData)
      for (TrafficLaneData& lane : road.Lanes)
        for (const AIVehicleLaneData& rec : lane.ActiveAIVehicles)
          if (rec.VehicleID == id) {
            if (laneOut) *laneOut = &lane;
            return &rec;
          }
    return nullptr;
  }
  Vector3 LanePoint(int id) {
    TrafficLaneData* lane = nullptr;
    const AIVehicleLaneData* rec = Record(id, &lane);
    return rec ? lane->Bezier->GetPosition(rec->VehicleProgress, true) : Vector3{};
  }

  // Puts the player's car at rest at `at`, heading along `forward`.
  void PlacePlayer(const Vector3& at, const Vector3& forward) {
    Rigidbody& body = *car()->body();
    Player().node().SetPositionAndRotation(at, Quaternion::LookRotation({forward.x, 0.0f, forward.z}));
    body.SetVelocity(Vector3::zero());
    body.SetAngularVelocity(Vector3::zero());
  }

  // The player leaves for the far side of the city: the lane start farthest from `from`.
  void SendPlayerFar(const Vector3& from) {
    Vector3 best = from;
    for (TrafficRoadData& road : traffic->ActiveMapTrafficData->RoadData)
      for (TrafficLaneData& lane : road.Lanes) {
        const Vector3 p = lane.Bezier->GetPosition(0.0f, true);
        if (Vector3::Distance(p, from) > Vector3::Distance(best, from) && road.IntersectionID < 0) best = p;
      }
    PlacePlayer(best + Vector3(0.0f, 1.0f, 0.0f), Vector3::forward());
  }

  // A vehicle on its rails, intact, placed near the player's area, not in `skip`.
  int PickTarget(const std::vector<int>& skip) {
    for (int id = 0; id < traffic->TotalAIVehicles; ++id) {
      if (std::find(skip.begin(), skip.end(), id) != skip.end()) continue;
      const AIVehicleLaneData* rec = Record(id);
      if (!rec || rec->CalculationMode > 2 || !Car(id).IsOnRoad || Handler(id).IsDestroyed) continue;
      // Moving, with 30 m of its lane behind it to line up on and 20 m ahead.
      TrafficLaneData* lane = nullptr;
      Record(id, &lane);
      const float length = lane->Bezier->GetLength(10, false);
      if (rec->VehicleSpeed < 0.5f || rec->VehicleProgress * length < 30.0f ||
          (1.0f - rec->VehicleProgress) * length < 20.0f)
        continue;
      return id;
    }
    return -1;
  }

  // A point `behind` metres back along vehicle `id`'s lane from its record, and the lane's heading there.
  Vector3 BehindOnLane(int id, float behind, Vector3& heading) {
    TrafficLaneData* lane = nullptr;
    const AIVehicleLaneData* rec = Record(id, &lane);
    const float t = std::max(0.0f, rec->VehicleProgress - behind / lane->Bezier->GetLength(10, false));
    heading = lane->Bezier->GetDirection(t) * Vector3::forward();
    return lane->Bezier->GetPosition(t, true);
  }

  // Lines the player up on the lane 10 m behind vehicle `id` and sends it in
  // `closing` m/s faster than the vehicle. Returns the vehicles it knocked off
  // their rails.
  std::vector<int> Ram(int id, float closing) {
    Vector3 heading;
    // Close enough first that the vehicle is in full detail and detects collisions.
    PlacePlayer(BehindOnLane(id, 25.0f, heading) + Vector3(0.0f, 0.5f, 0.0f), heading);
    rt.Seconds(0.3f);
    std::vector<bool> wasOn(static_cast<size_t>(traffic->TotalAIVehicles));
    for (int v = 0; v < traffic->TotalAIVehicles; ++v) wasOn[static_cast<size_t>(v)] = Car(v).IsOnRoad;
    const Vector3 from = BehindOnLane(id, 10.0f, heading) + Vector3(0.0f, 0.5f, 0.0f);
    const Vector3 toward = (At(id) + Vector3(0.0f, 0.5f, 0.0f) - from).normalized();
    PlacePlayer(from, toward);
    car()->body()->SetVelocity(toward * (15.0f * Car(id).Speed + closing));
    std::vector<int> off;
    for (int frame = 0; frame < 60 && off.empty(); ++frame) {
      rt.Frames(1);
      for (int v = 0; v < traffic->TotalAIVehicles; ++v)
        if (wasOn[static_cast<size_t>(v)] && !Car(v).IsOnRoad) off.push_back(v);
    }
    // The player brakes to a stop where the crash left it.
    car()->body()->SetVelocity(Vector3::zero());
    car()->body()->SetAngularVelocity(Vector3::zero());
    return off;
  }

  // Vehicle `id` is on its rails, kinematic, and — once the player is near its
  // lane record — placed on its lane.
  void ExpectBackOnItsLane(int id) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(Car(id).IsOnRoad);
    EXPECT_TRUE(Car(id).VehicleRigidbody->isKinematic());
    ASSERT_NE(Record(id), nullptr);
    Vector3 heading;
    PlacePlayer(BehindOnLane(id, 15.0f, heading) + Vector3(0.0f, 1.0f, 0.0f), heading);
    rt.Seconds(1.5f);
    // Placed by the manager: on its lane point, plus the offset while it changes lanes.
    // (Off-road neighbours still driving back may knock it off again meanwhile.)
    const VehicleTrafficData& v = Car(id);
    if (!v.IsOnRoad) return;
    const Vector3 placed = v.VehicleRigidbody->node().position();
    const Vector3 expected =
        v.LastTargetPosition + (v.IsChangingLane ? v.LaneChangePositionOffset : Vector3::zero());
    EXPECT_LT(Vector3::Distance(placed, expected), 0.5f);
    if (!v.IsChangingLane) {
      EXPECT_LT(Vector3::Distance(At(id), LanePoint(id)), 1.0f);
    }
  }

  TrafficLaneManager* traffic = nullptr;
};

TEST_F(GamePlayRamming, TwentyRammedVehiclesAllEndBackOnTheirLanesWithSmartRejoin) {
  StartCity(ActionWhenHit::SmartAIDynamicallyRejoin);
  // How long a rammed vehicle is given to come back by its own drive while the
  // player stays near it, before the player drives off. [Units: s]
  constexpr float kOwnDriveWindow = 30.0f;
  std::vector<int> rammed;
  int droveBack = 0, reclaimedNear = 0, reclaimed = 0, upright = 0;
  double droveBackSeconds = 0.0, reclaimSeconds = 0.0;
  // Vehicles that a ram missed twice (something else in the way) are left alone.
  std::vector<int> skip, missed;
  for (int attempt = 0; attempt < 200 && rammed.size() < 20; ++attempt) {
    skip = rammed;
    for (int id : missed)
      if (std::count(missed.begin(), missed.end(), id) >= 2) skip.push_back(id);
    const int target = PickTarget(skip);
    if (target < 0) {
      // Nothing near: the player drives over to some traffic on its rails.
      const int anyone = Random::Range(0, traffic->TotalAIVehicles);
      if (Car(anyone).IsOnRoad && Record(anyone)) {
        Vector3 heading;
        PlacePlayer(BehindOnLane(anyone, 30.0f, heading) + Vector3(0.0f, 1.0f, 0.0f), heading);
      }
      rt.Seconds(1.0f);
      continue;
    }
    const std::vector<int> off = Ram(target, 20.0f);
    if (std::find(off.begin(), off.end(), target) == off.end()) missed.push_back(target);
    for (int id : off) {
      if (rammed.size() >= 20 || std::find(rammed.begin(), rammed.end(), id) != rammed.end()) continue;
      rammed.push_back(id);
      const int handBacks = Handler(id).handBacks();
      const double knocked = Time::time();
      EXPECT_FALSE(Car(id).IsOnRoad);
      // The player stays where the crash left it.
      const bool back = RunUntil([&] { return Car(id).IsOnRoad; }, kOwnDriveWindow);
      if (Car(id).VehicleObj->node().up().y > 0.9f) ++upright;
      if (back) {
        // By its own hand-back, or reclaimed because it drove 200 m away from the player.
        if (Handler(id).handBacks() > handBacks) {
          ++droveBack;
          droveBackSeconds += Time::time() - knocked;
        } else {
          ++reclaimedNear;
        }
        continue;
      }
      SendPlayerFar(At(id));
      const double left = Time::time();
      ASSERT_TRUE(RunUntil([&] { return Car(id).IsOnRoad; }, 10.0f))
          << "vehicle " << id << " was not reclaimed";
      ++reclaimed;
      reclaimSeconds += Time::time() - left;
    }
  }
  std::printf(
      "[ figures  ] %d of 20 drove back themselves (%.1f s on average), %d were reclaimed after driving far "
      "from "
      "the player, %d were reclaimed %.1f s on average after the player left; %d stood on their wheels at "
      "the end "
      "of their %.0f s alone\n",
      droveBack, droveBack ? droveBackSeconds / droveBack : 0.0, reclaimedNear, reclaimed,
      reclaimed ? reclaimSeconds / reclaimed : 0.0, upright, kOwnDriveWindow);
  ASSERT_EQ(rammed.size(), 20u) << missed.size() << " rams missed";
  for (int id : rammed) ExpectBackOnItsLane(id);
  EXPECT_FALSE(rt.log.Contains(LogLevel::Error, "Traffic invariant broken"));
}

TEST_F(GamePlayRamming, WithStopBecomePhysicalARammedVehicleStaysABodyUntilThePlayerIsFar) {
  StartCity(ActionWhenHit::StopBecomePhysical);
  std::vector<int> off;
  for (int attempt = 0; attempt < 50 && off.empty(); ++attempt) {
    const int target = PickTarget({});
    if (target >= 0) off = Ram(target, 20.0f);
    if (off.empty()) rt.Seconds(1.0f);
  }
  ASSERT_FALSE(off.empty());
  const int id = off.front();
  EXPECT_TRUE(Handler(id).IsHazardsActive);
  const Vector3 recordAt = LanePoint(id);

  // Near the player it stays a free body for as long as the player stays.
  rt.Seconds(15.0f);
  EXPECT_FALSE(Car(id).IsOnRoad);
  EXPECT_FALSE(Car(id).VehicleRigidbody->isKinematic());
  EXPECT_LT(Vector3::Distance(LanePoint(id), recordAt), 1e-3f);  // its record waits

  // The player leaves: it is reset, intact, onto its lane.
  SendPlayerFar(At(id));
  ASSERT_TRUE(RunUntil([&] { return Car(id).IsOnRoad; }, 10.0f));
  EXPECT_FLOAT_EQ(Handler(id).VehicleHealth, 1.0f);
  EXPECT_FALSE(Handler(id).IsHazardsActive);
  ExpectBackOnItsLane(id);
}

}  // namespace
}  // namespace pc::test
