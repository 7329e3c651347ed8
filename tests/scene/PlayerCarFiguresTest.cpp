#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "HeadlessRuntime.h"
#include "content/PlayerCars.h"
#include "platform/core/Template.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/VehicleBehavior.h"

namespace pc {
namespace {

// What a road test of one car gives.
struct Figures {
  // [Units: s] from a standstill to 100 km/h; infinity when it never gets there.
  float zeroTo100 = std::numeric_limits<float>::infinity();
  // [Units: km/h] the highest speed it settles at under full throttle.
  float topSpeed = 0.0f;
  // [Units: m] full brake from 100 km/h to a standstill.
  float stopFrom100 = 0.0f;
  // [Units: km/h per s] speed lost rolling with no pedal pressed, at 100 and at 30 km/h.
  float coastLossAt100 = 0.0f;
  float coastLossAt30 = 0.0f;
};

// A straight, flat test road (a mesh on "Road", 600 m wide, 12 km long) with one
// player car standing on it, settled on its springs, in the default preset.
class TestTrack {
 public:
  explicit TestTrack(const Template& car) {
    VehicleBehavior::Reset();
    rt.Load("Track", [this, &car](Scene& s) {
      SceneObject& road = s.CreateObject("Road");
      road.SetLayer(std::string_view("Road"));
      road.AddComponent<MeshCollider>().SetMesh(
          {{-300.0f, 0.0f, -500.0f}, {-300.0f, 0.0f, 11500.0f}, {300.0f, 0.0f, 11500.0f}, {300.0f, 0.0f, -500.0f}},
          {0, 1, 2, 0, 2, 3});
      mCar = Instantiate(car, {0.0f, 1.0f, 0.0f}, Quaternion::identity()).GetComponent<CarController>();
    });
    rt.Seconds(1.0f);
  }
  ~TestTrack() { VehicleBehavior::Reset(); }

  CarController& car() { return *mCar; }
  float Kmh() { return mCar->forwardSpeed() * 3.6f; }
  float Z() { return mCar->node().position().z; }
  // Full throttle until `kmh`; the seconds it took (infinity after `limit`).
  float SpeedUpTo(float kmh, float limit = 60.0f) {
    mCar->SetInput({1.0f, 0.0f, 0.0f, false});
    float t = 0.0f;
    while (Kmh() < kmh) {
      if (t > limit) return std::numeric_limits<float>::infinity();
      rt.Frames(1);
      t += test::HeadlessRuntime::kDt;
    }
    return t;
  }
  // [Units: km/h per s] lost over `seconds` with no pedal.
  float CoastLoss(float seconds) {
    mCar->SetInput({0.0f, 0.0f, 0.0f, false});
    const float before = Kmh();
    rt.Seconds(seconds);
    return (before - Kmh()) / seconds;
  }

  test::HeadlessRuntime rt;

 private:
  CarController* mCar = nullptr;
};

Figures RoadTest(const Template& car) {
  Figures f;
  {
    TestTrack track(car);
    f.zeroTo100 = track.SpeedUpTo(100.0f, 30.0f);
    // Top speed: full throttle until it gains less than 0.3 km/h in 5 s.
    float last = track.Kmh();
    for (int i = 0; i < 24; ++i) {
      track.rt.Seconds(5.0f);
      const float now = track.Kmh();
      if (now - last < 0.3f) break;
      last = now;
    }
    f.topSpeed = track.Kmh();
  }
  {
    TestTrack track(car);
    track.SpeedUpTo(100.0f);
    const float from = track.Z();
    track.car().SetInput({0.0f, 1.0f, 0.0f, false});
    for (int i = 0; i < 1000 && track.Kmh() > 0.5f; ++i) track.rt.Frames(1);
    f.stopFrom100 = track.Z() - from;
  }
  {
    TestTrack track(car);
    track.SpeedUpTo(100.0f);
    f.coastLossAt100 = track.CoastLoss(2.0f);
  }
  {
    TestTrack track(car);
    track.SpeedUpTo(30.0f);
    f.coastLossAt30 = track.CoastLoss(2.0f);
  }
  return f;
}

// What each car should do on the test road, for its kind.
struct Expected {
  const char* name;
  float zeroTo100Min, zeroTo100Max;  // [Units: s]
  float topMin, topMax;              // [Units: km/h]
  float stopMin, stopMax;            // [Units: m]
};

TEST(PlayerCarFiguresTest, EachCarAcceleratesTopsOutAndStopsLikeItsKindAndCoastsLikeACar) {
  const Expected expected[] = {
      // A police saloon.
      {"PoliceCruiser", 7.0f, 9.0f, 190.0f, 210.0f, 35.0f, 45.0f},
      // The pursuit car: lighter and stronger, the quickest of the three.
      {"PoliceInterceptor", 5.0f, 6.5f, 230.0f, 255.0f, 33.0f, 42.0f},
      // The heavy four-by-four: slower off the line, lower top speed, longer stops.
      {"PoliceSUV", 8.5f, 11.0f, 170.0f, 195.0f, 38.0f, 48.0f},
  };
  const std::vector<Template> cars = PlayerCars::Templates();
  ASSERT_EQ(cars.size(), std::size(expected));
  std::printf("| Car | 0-100 km/h | Top speed | 100-0 km/h | Coasting at 100 / 30 km/h |\n");
  std::printf("|---|---|---|---|---|\n");
  for (size_t i = 0; i < cars.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(cars[i].name(), e.name);
    const Figures f = RoadTest(cars[i]);
    std::printf("| %s | %.1f s | %.0f km/h | %.1f m | %.2f / %.2f km/h per s |\n", e.name, f.zeroTo100, f.topSpeed,
                f.stopFrom100, f.coastLossAt100, f.coastLossAt30);
    EXPECT_GE(f.zeroTo100, e.zeroTo100Min);
    EXPECT_LE(f.zeroTo100, e.zeroTo100Max);
    EXPECT_GE(f.topSpeed, e.topMin);
    EXPECT_LE(f.topSpeed, e.topMax);
    EXPECT_GE(f.stopFrom100, e.stopMin);
    EXPECT_LE(f.stopFrom100, e.stopMax);
    // Rolling resistance and air drag: a car rolling at 100 km/h loses a little
    // over a kilometre an hour each second, at 30 km/h well under one, never the
    // same fixed amount at every speed.
    EXPECT_GE(f.coastLossAt100, 0.7f);
    EXPECT_LE(f.coastLossAt100, 2.5f);
    EXPECT_GE(f.coastLossAt30, 0.2f);
    EXPECT_LE(f.coastLossAt30, 1.0f);
    EXPECT_GT(f.coastLossAt100, f.coastLossAt30 * 1.5f) << "air drag grows with speed";
  }
}

}  // namespace
}  // namespace pc
