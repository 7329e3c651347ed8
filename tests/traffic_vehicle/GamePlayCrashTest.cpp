// The city as the game builds it: crashes into traffic read as crashes. The
// scene's own reaction knocks a rammed vehicle off its lane, and every ram
// deals damage, throws sparks from 10 m/s and plays a hit sound, all by the true
// speed at which the two cars met.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "content/Settings.h"
#include "platform/core/Random.h"
#include "platform/core/Template.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/ParticleSystem.h"
#include "scene/GamePlayFixture.h"
#include "traffic/LaneBezierHandler.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic_vehicle/AICarHandler.h"

namespace pc::test {
namespace {

// Records the player's car meeting the vehicle it sits on.
struct PlayerContacts : Component {
  SceneObject* player = nullptr;
  std::vector<float> impacts;  // [Units: m/s] reported relative speeds
  std::vector<long long> frames;
  void OnCollisionEnter(const Collision& c) override {
    if (&c.other() != player) return;
    impacts.push_back(c.relativeVelocity.magnitude());
    frames.push_back(Time::frameCount());
  }
};

class GamePlayCrash : public GamePlayFixture {
 protected:
  void StartCity() {
    Random::Seed(11);
    Start();
    traffic = TrafficLaneManager::Instance.get();
    ASSERT_NE(traffic, nullptr);
    rt.Seconds(2.0f);
  }

  VehicleTrafficData& Car(int id) { return traffic->CarObjects[static_cast<size_t>(id)]; }
  AICarHandler& Handler(int id) { return static_cast<AICarHandler&>(*Car(id).CarHandler); }
  Vector3 At(int id) { return Car(id).VehicleObj->node().position(); }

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

  void PlacePlayer(const Vector3& at, const Vector3& forward) {
    Rigidbody& body = *car()->body();
    car()->owner().node().SetPositionAndRotation(at, Quaternion::LookRotation({forward.x, 0.0f, forward.z}));
    body.SetVelocity(Vector3::zero());
    body.SetAngularVelocity(Vector3::zero());
  }

  // A point `ahead` metres on along vehicle `id`'s lane from its record (negative: behind).
  Vector3 OnLane(int id, float ahead) {
    TrafficLaneData* lane = nullptr;
    const AIVehicleLaneData* rec = Record(id, &lane);
    const float t = std::clamp(rec->VehicleProgress + ahead / lane->Bezier->GetLength(10, false), 0.0f, 1.0f);
    return lane->Bezier->GetPosition(t, true);
  }

  // An intact vehicle on its rails, moving, with 40 m of lane ahead, not in `skip`.
  int PickTarget(const std::vector<int>& skip) {
    for (int id = 0; id < traffic->TotalAIVehicles; ++id) {
      if (std::find(skip.begin(), skip.end(), id) != skip.end()) continue;
      TrafficLaneData* lane = nullptr;
      const AIVehicleLaneData* rec = Record(id, &lane);
      if (!rec || rec->CalculationMode > 2 || !Car(id).IsOnRoad || Handler(id).VehicleHealth < 1.0f) continue;
      const float length = lane->Bezier->GetLength(10, false);
      if (rec->VehicleSpeed < 0.5f || (1.0f - rec->VehicleProgress) * length < 40.0f) continue;
      return id;
    }
    return -1;
  }

  struct Ram {
    int id = -1;
    float trueSpeed = 0.0f;      // [Units: m/s] closing speed just before they met
    float reportedSpeed = 0.0f;  // [Units: m/s] what the contact said
    bool hit = false, damaged = false, sparks = false, sound = false, knockedOff = false;
  };

  // Sends the player's car at `speed` into the side of vehicle `id` while it
  // drives on: from 7 m to its left, aimed at where it will be.
  Ram SideOn(int id, float speed) {
    Ram ram;
    ram.id = id;
    // Close enough first that the vehicle is in full detail.
    const Vector3 left = Vector3::Cross(Car(id).VehicleObj->node().forward(), Vector3::up()).normalized();
    PlacePlayer(At(id) + left * 30.0f + Vector3(0.0f, 1.0f, 0.0f), -left);
    rt.Seconds(0.3f);
    if (!Record(id) || !Car(id).IsOnRoad) return ram;
    Vector3 last = At(id);
    rt.Frames(1);
    const float vehicleSpeed = Vector3::Distance(At(id), last) / HeadlessRuntime::kDt;
    if (vehicleSpeed < 3.0f) return ram;
    constexpr float kSide = 7.0f;
    const Vector3 aim = OnLane(id, vehicleSpeed * kSide / speed) + Vector3(0.0f, 0.7f, 0.0f);
    const Vector3 from = aim + left * kSide;
    PlayerContacts& log = Car(id).VehicleObj->AddComponent<PlayerContacts>();
    log.player = &car()->owner();
    PlacePlayer(from, -left);
    car()->body()->SetVelocity(-left * speed);
    const int sparksBefore = traffic->SparkID;
    const size_t soundsBefore = audio->history().size();
    std::vector<float> closing;  // per frame, before it runs
    for (int frame = 0; frame < 60 && log.impacts.empty(); ++frame) {
      const Vector3 now = At(id);
      const Vector3 vehicleVelocity = (now - last) / HeadlessRuntime::kDt;
      last = now;
      closing.push_back((car()->body()->velocity() - vehicleVelocity).magnitude());
      rt.Frames(1);
    }
    ram.hit = !log.impacts.empty();
    if (ram.hit) {
      ram.reportedSpeed = log.impacts.front();
      ram.trueSpeed = closing.back();
    }
    ram.damaged = Handler(id).VehicleHealth < 1.0f;
    ram.sparks = traffic->SparkID != sparksBefore;
    for (size_t i = soundsBefore; i < audio->history().size(); ++i) {
      const AudioPlayRecord& r = audio->history()[i];
      ram.sound |= r.oneShot && r.source == "TrafficHitSource";
    }
    ram.knockedOff = !Car(id).IsOnRoad;
    Destroy(log);
    car()->body()->SetVelocity(Vector3::zero());
    car()->body()->SetAngularVelocity(Vector3::zero());
    return ram;
  }

  TrafficLaneManager* traffic = nullptr;
};

TEST_F(GamePlayCrash, TwentyRamsAtFortyToSixtyKmhAllDealDamageAndThrowSparksByTheirTrueSpeed) {
  StartCity();
  ASSERT_EQ(traffic->TrafficActionWhenHit, ActionWhenHit::SmartAIDynamicallyRejoin)
      << "the scene's own reaction";
  std::vector<Ram> rams;
  std::vector<int> tried;
  for (int attempt = 0; attempt < 200 && rams.size() < 20; ++attempt) {
    const int target = PickTarget(tried);
    if (target < 0) {
      rt.Seconds(1.0f);
      tried.clear();
      continue;
    }
    tried.push_back(target);
    const float kmh = Random::Range(40.0f, 60.0f);
    Ram ram = SideOn(target, kmh / 3.6f);
    if (ram.hit) rams.push_back(ram);
    // The player leaves the crash; the traffic sorts itself out.
    rt.Seconds(1.0f);
  }
  ASSERT_EQ(rams.size(), 20u);
  int damaged = 0, fast = 0, fastSparks = 0, slowSparks = 0, sounds = 0, knockedOff = 0;
  float worstError = 0.0f, lowest = 1e9f, highest = 0.0f;
  for (const Ram& r : rams) {
    damaged += r.damaged;
    sounds += r.sound;
    knockedOff += r.knockedOff;
    const bool isFast = r.reportedSpeed >= 10.0f;
    fast += isFast;
    (isFast ? fastSparks : slowSparks) += r.sparks;
    worstError = std::max(worstError, std::fabs(r.reportedSpeed - r.trueSpeed) / r.trueSpeed);
    lowest = std::min(lowest, r.reportedSpeed);
    highest = std::max(highest, r.reportedSpeed);
  }
  std::printf(
      "[ figures  ] 20 rams into the side at 40-60 km/h: impact %.1f-%.1f m/s (worst %.0f%% off the true "
      "closing "
      "speed); %d of 20 damaged, %d of %d at >= 10 m/s threw sparks (%d below), %d played a hit sound, %d "
      "knocked off their lane\n",
      lowest, highest, worstError * 100.0f, damaged, fastSparks, fast, slowSparks, sounds, knockedOff);
  EXPECT_EQ(damaged, 20);
  EXPECT_EQ(sounds, 20);
  EXPECT_GE(fast, 18) << "at 40 km/h and more into a moving vehicle's side they meet at 11 m/s and more";
  EXPECT_GE(fastSparks * 10, fast * 9);
  EXPECT_EQ(slowSparks, 0);
  EXPECT_EQ(knockedOff, 20);
  EXPECT_LT(worstError, 0.15f) << "the contact reports the speed at which they met";
}

TEST_F(GamePlayCrash, TheSettingsChooseAnotherReactionAndRejectANameThatIsNone) {
  Settings saved = Settings::Current();
  EXPECT_FALSE(Settings::Parse("trafficActionWhenHit = Explode\n").ok());
  SettingsReadResult read = Settings::Parse("trafficActionWhenHit = StopBecomePhysical\n");
  ASSERT_TRUE(read.ok());
  Settings::Use(read.settings);
  StartCity();
  EXPECT_EQ(traffic->TrafficActionWhenHit, ActionWhenHit::StopBecomePhysical);
  Settings::Use(saved);
}

TEST_F(GamePlayCrash, SmokeAndFireOfEveryKindStartOnTopOfItsBodyOverItsFrontHalf) {
  StartCity();
  for (int id = 0; id < traffic->TotalAIVehicles; ++id) {
    AICarHandler& handler = Handler(id);
    SceneObject& vehicle = *Car(id).VehicleObj;
    SCOPED_TRACE(vehicle.name());
    if (vehicle.node().position().y < -100.0f) continue;  // parked under the map
    handler.DamageVehicle(30.0f);
    ASSERT_TRUE(handler.SmokeParticles);
    const Vector3 smoke = vehicle.node().InverseTransformPoint(handler.SmokeParticles->node().position());
    // The body collider's top, in the vehicle's space.
    SceneNode& shell = *vehicle.node().GetChild(0);
    const BoxCollider& box = *shell.owner().GetComponent<BoxCollider>();
    const float top = shell.localPosition().y + box.center().y + box.size().y * 0.5f;
    EXPECT_GT(smoke.y, top * 0.55f) << "on the body, not under it";
    EXPECT_LE(smoke.y, top + 0.01f);
    EXPECT_GT(smoke.z, 0.0f) << "over the engine";
    handler.DamageVehicle(80.0f);
    ASSERT_TRUE(handler.FireParticles);
    EXPECT_GT(handler.FireParticles->node().position().y, handler.SmokeParticles->node().position().y);
  }
}

}  // namespace
}  // namespace pc::test
