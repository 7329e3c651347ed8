#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "HeadlessRuntime.h"
#include "content/CarTable.h"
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
      road.AddComponent<MeshCollider>().SetMesh({{-300.0f, 0.0f, -500.0f},
                                                 {-300.0f, 0.0f, 11500.0f},
                                                 {300.0f, 0.0f, 11500.0f},
                                                 {300.0f, 0.0f, -500.0f}},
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
      // The patrol saloon, the first car.
      {"PoliceCruiser", 7.0f, 9.0f, 190.0f, 210.0f, 35.0f, 45.0f},
      // A light hatchback: a touch quicker than the saloon, short stops.
      {"PoliceHatchback", 6.8f, 7.6f, 195.0f, 210.0f, 30.0f, 39.0f},
      // The estate: more engine for its weight.
      {"PoliceEstate", 6.5f, 7.3f, 203.0f, 218.0f, 34.0f, 44.0f},
      // The response van: heavy, so a big engine and long stops.
      {"PoliceVan", 6.2f, 7.0f, 208.0f, 224.0f, 37.0f, 48.0f},
      // The pickup, four-wheel drive.
      {"PolicePickup", 6.0f, 6.8f, 212.0f, 228.0f, 36.0f, 47.0f},
      // The four-by-four: heavy, strong, four-wheel drive.
      {"PoliceSUV", 5.8f, 6.6f, 220.0f, 236.0f, 35.0f, 46.0f},
      // The traffic saloon: light and slippery.
      {"PoliceTrafficSaloon", 5.4f, 6.2f, 227.0f, 243.0f, 28.0f, 37.0f},
      // The muscle car: a big engine on the rear wheels.
      {"PoliceMuscle", 4.9f, 5.7f, 237.0f, 255.0f, 30.0f, 39.0f},
      // The pursuit saloon: lighter and stronger, four-wheel drive.
      {"PoliceInterceptor", 4.3f, 5.1f, 245.0f, 265.0f, 25.0f, 33.0f},
      // The highway interceptor: the quickest and fastest of all.
      {"PoliceSupercar", 3.8f, 4.6f, 262.0f, 288.0f, 24.0f, 32.0f},
  };
  const std::vector<Template> cars = PlayerCars::Templates();
  ASSERT_EQ(cars.size(), std::size(expected));
  std::printf("| Car | Price | 0-100 km/h | Top speed | 100-0 km/h | Coasting at 100 / 30 km/h |\n");
  std::printf("|---|---|---|---|---|---|\n");
  Figures previous;
  for (size_t i = 0; i < cars.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(cars[i].name(), e.name);
    const Figures f = RoadTest(cars[i]);
    const CarTableEntry& entry = CarTable::Entries()[i];
    std::printf("| %s (%s) | %d | %.1f s | %.0f km/h | %.1f m | %.2f / %.2f km/h per s |\n", e.name,
                entry.kind, entry.price, f.zeroTo100, f.topSpeed, f.stopFrom100, f.coastLossAt100,
                f.coastLossAt30);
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
    // A dearer car is quicker off the line and faster at the top than the one before.
    if (i > 0) {
      EXPECT_LT(f.zeroTo100, previous.zeroTo100) << "quicker than " << expected[i - 1].name;
      EXPECT_GT(f.topSpeed, previous.topSpeed) << "faster than " << expected[i - 1].name;
    }
    previous = f;
  }
}

// Grip grows with the price too: each car's tyres hold at least as well as the
// cheaper car's.
TEST(PlayerCarFiguresTest, TyreGripGrowsAlongTheGarage) {
  float previous = 0.0f;
  for (const Template& car : PlayerCars::Templates()) {
    SCOPED_TRACE(car.name());
    TestTrack track(car);
    const std::vector<CarController::Wheel>& wheels = track.car().wheels();
    ASSERT_EQ(wheels.size(), 4u);
    const float grip = wheels[0].sidewaysStiffness;
    EXPECT_GE(grip, previous);
    for (const CarController::Wheel& w : wheels) {
      EXPECT_EQ(w.sidewaysStiffness, grip) << "all four tyres alike";
      EXPECT_EQ(w.forwardStiffness, grip) << "grip along and across alike";
    }
    previous = grip;
  }
}

}  // namespace
}  // namespace pc
