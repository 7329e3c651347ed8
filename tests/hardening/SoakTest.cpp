// The self-driving demo left to play for a long while: the car drives itself
// through the city while traffic that it rams (every few seconds) drives itself
// back to its lane, the game is paused and resumed, the tank runs dry and is
// refilled (with the interstitial behind it) or topped up by a video reward.
// Afterwards the traffic is whole, every rammed vehicle is back on its lane, no
// invariant broke on the way and the process has not grown.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/Settings.h"
#include "platform/core/Log.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/UIButton.h"
#include "platform/vehicle/CarController.h"
#include "scene/GamePlayFixture.h"
#include "traffic/LaneBezierHandler.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic_vehicle/AICarHandler.h"

namespace pc::test {
namespace {

// [Units: MiB] Resident size of this process, from /proc/self/statm.
double ResidentMiB() {
  FILE* file = std::fopen("/proc/self/statm", "r");
  if (!file) return 0.0;
  long pages = 0, resident = 0;
  const int read = std::fscanf(file, "%ld %ld", &pages, &resident);
  std::fclose(file);
  if (read != 2) return 0.0;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Five minutes unless told, two under AddressSanitizer (a Debug build, many times slower).
double SoakSeconds() {
  const char* text = std::getenv("PC_SOAK_SECONDS");
  const double seconds = text ? std::atof(text) : 0.0;
#ifdef __SANITIZE_ADDRESS__
  constexpr double kDefault = 120.0;
#else
  constexpr double kDefault = 300.0;
#endif
  return seconds > 0.0 ? seconds : kDefault;
}

class Soak : public GamePlayFixture {
 protected:
  Soak() {
    mSink = Log::AddSink([this](const LogLine& line) {
      if (line.level == LogLevel::Error && line.text.find("Traffic invariant broken") != std::string::npos &&
          brokenInvariants.size() < 5)
        brokenInvariants.push_back(line.text);
    });
  }
  ~Soak() override {
    Log::RemoveSink(mSink);
    TrafficLaneManager::ValidateEveryFrame = mValidated;
    Settings::Use(Settings{});
  }

  VehicleTrafficData& Car(int id) { return traffic->CarObjects[static_cast<size_t>(id)]; }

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

  // Sends the player's car into a vehicle riding its lane near it, 10 m behind
  // it and 20 m/s faster; the demo driver takes over again from where it stops.
  void RamSomeone() {
    const Vector3 player = car()->owner().node().position();
    int best = -1;
    float bestDistance = 150.0f;
    for (int id = 0; id < traffic->TotalAIVehicles; ++id) {
      TrafficLaneData* lane = nullptr;
      const AIVehicleLaneData* rec = Record(id, &lane);
      if (!rec || !Car(id).IsOnRoad || rec->CalculationMode > 2) continue;
      const float length = lane->Bezier->GetLength(10, false);
      if (rec->VehicleProgress * length < 15.0f) continue;
      const float d = Vector3::Distance(Car(id).VehicleObj->node().position(), player);
      if (d < bestDistance) {
        bestDistance = d;
        best = id;
      }
    }
    if (best < 0) return;
    TrafficLaneData* lane = nullptr;
    const AIVehicleLaneData* rec = Record(best, &lane);
    const float t = std::max(0.0f, rec->VehicleProgress - 10.0f / lane->Bezier->GetLength(10, false));
    const Vector3 from = lane->Bezier->GetPosition(t, true) + Vector3(0.0f, 0.5f, 0.0f);
    const Vector3 at = Car(best).VehicleObj->node().position() + Vector3(0.0f, 0.5f, 0.0f);
    const Vector3 toward = (at - from).normalized();
    Rigidbody& body = *car()->body();
    car()->owner().node().SetPositionAndRotation(from, Quaternion::LookRotation({toward.x, 0.0f, toward.z}));
    body.SetAngularVelocity(Vector3::zero());
    body.SetVelocity(toward * (15.0f * Car(best).Speed + 20.0f));
    ++rams;
  }

  // What the player does between frames, by game time.
  void Play(int frame) {
    const int kSecond = 50;
    // The fuel-end window: the demo driver refuels through its control once it
    // offers it; every third time the player first takes the video reward for an
    // extra tank.
    const bool fuelWindow = gm->Fuel_Panel->showing();
    if (fuelWindow && !mFuelWindow) {
      if (refuels % 3 == 2 && !gm->ExtraFueling) {
        gm->WatchRewardVideoAD();
        gm->RewardForFuel();
        ++rewards;
      }
      ++refuels;
    }
    mFuelWindow = fuelWindow;
    if (gm->Fuel_Panel->showing()) return;
    if (frame % (12 * kSecond) == 0) RamSomeone();
    // A pause of a second of real frames every 40 s.
    if (frame % (40 * kSecond) == 20 * kSecond) {
      gm->Pause_Resume();
      rt.Frames(kSecond);
      gm->Pause_Resume();
      ++pauses;
    }
  }

  // Vehicles off their rails now.
  std::vector<int> OffRoad() {
    std::vector<int> off;
    for (int id = 0; id < traffic->TotalAIVehicles; ++id)
      if (!Car(id).IsOnRoad) off.push_back(id);
    return off;
  }

  TrafficLaneManager* traffic = nullptr;
  std::vector<std::string> brokenInvariants;
  int rams = 0, refuels = 0, rewards = 0, pauses = 0;

 private:
  int mSink = 0;
  bool mFuelWindow = false;
  bool mValidated = TrafficLaneManager::ValidateEveryFrame;
};

TEST_F(Soak, TheDemoPlaysOnWithRamsPausesRefuelsAndAdvertsAndStaysWhole) {
  Log::SetConsoleEnabled(false);
  TrafficLaneManager::ValidateEveryFrame = true;
  Random::Seed(11);
  ASSERT_TRUE(Settings::Override("demoDriver", "1"));
  Start();
  traffic = TrafficLaneManager::Instance.get();
  ASSERT_NE(traffic, nullptr);
  traffic->TrafficActionWhenHit = TrafficLaneManager::ActionWhenHit::SmartAIDynamicallyRejoin;
  const int fleet = traffic->TotalAIVehicles;
  ASSERT_GT(fleet, 0);

  const double seconds = SoakSeconds();
  const int frames = static_cast<int>(seconds / HeadlessRuntime::kDt);
  const int warmUp = std::max(frames / 5, 1500);
  double warmRss = 0.0, peakRss = 0.0;
  std::vector<bool> everOff(static_cast<size_t>(fleet), false);
  for (int frame = 1; frame <= frames; ++frame) {
    rt.Frames(1);
    Play(frame);
    for (int id : OffRoad()) everOff[static_cast<size_t>(id)] = true;
    if (frame == warmUp) warmRss = ResidentMiB();
    if (frame > warmUp && frame % 500 == 0) peakRss = std::max(peakRss, ResidentMiB());
  }
  Log::SetConsoleEnabled(true);

  // The demo ends: the car stops where it is and every vehicle still off its
  // rails gets its time to come back (reclaimed once the player is far).
  gm->Pause_Resume();
  gm->Pause_Resume();
  car()->body()->SetVelocity(Vector3::zero());
  ASSERT_TRUE(RunUntil([&] { return OffRoad().empty(); }, 120.0f))
      << OffRoad().size() << " vehicles never came back to their lanes";
  for (int id = 0; id < fleet; ++id) {
    if (!everOff[static_cast<size_t>(id)]) continue;
    SCOPED_TRACE(id);
    EXPECT_TRUE(Car(id).IsOnRoad);
    EXPECT_TRUE(Car(id).VehicleRigidbody->isKinematic());
    EXPECT_NE(Record(id), nullptr) << "no lane holds its record";
  }
  EXPECT_EQ(traffic->TotalAIVehicles, fleet);
  EXPECT_EQ(traffic->ValidateTraffic(), "");
  EXPECT_TRUE(brokenInvariants.empty()) << brokenInvariants.front();

  const int knockedOff = static_cast<int>(std::count(everOff.begin(), everOff.end(), true));
  std::printf(
      "soak: %.0f s of game time, %d rams, %d vehicles knocked off, %d refuels (%d with a video reward), %d "
      "pauses, "
      "resident %.1f MiB after warm-up, %.1f MiB at most after\n",
      seconds, rams, knockedOff, refuels, rewards, pauses, warmRss, peakRss);
  EXPECT_GT(rams, 0);
  EXPECT_GT(knockedOff, 0) << "no ram knocked anyone off";
  if (seconds >= 150.0) {
    EXPECT_GT(refuels, 0);
  }
  // Memory: what the warm-up reached, plus a margin for the allocator's slack.
  // (AddressSanitizer keeps freed memory in quarantine, so there only its leak
  // checker speaks.)
#ifndef __SANITIZE_ADDRESS__
  if (warmRss > 0.0) {
    EXPECT_LT(peakRss, warmRss * 1.10 + 32.0);
  }
#endif
}

}  // namespace
}  // namespace pc::test
