/*
 * Drives the player's car over each ramp of the loaded city and judges take-off, flight and
 * landing by the `once` flag of its `Booster`. The car is set down before the ramp, left to
 * settle, launched at speed, then watched through `RunUntil` while the flag rises and falls again.
 * One car and one scene serve the whole loop, so `Place` resets position, heading and both
 * velocities between ramps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "content/CityContent.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "scene/GamePlayFixture.h"
#include "stunts/Booster.h"

namespace pc::test {
namespace {

// Every ramp of the city, taken at 80 km/h in the driving scene as the game builds it.
class RampJumpTest : public GamePlayFixture {
 protected:
  Booster& Stunts() { return *gm->CurrentPlayerVehicle->GetComponent<Booster>(); }
  void Place(const Vector3& at, float heading, float speed) {
    SceneObject& car = *gm->CurrentPlayerVehicle;
    car.node().SetPosition(at);
    car.node().SetRotation(Quaternion::Euler(0.0f, heading, 0.0f));
    Rigidbody& body = *car.GetComponent<Rigidbody>();
    body.SetVelocity(car.node().forward() * speed);
    body.SetAngularVelocity(Vector3::zero());
  }
};

TEST_F(RampJumpTest, AtEightyKilometresAnHourEveryRampGivesAFlightOfTwoSecondsAndASafeLanding) {
  MapLoadResult city = LoadCityMap();
  ASSERT_TRUE(city.ok) << city.error;
  Start();
  for (const CityRamp& ramp : city.map.ramps) {
    SCOPED_TRACE(ramp.name);
    const Vector3 forward = Quaternion::Euler(0.0f, ramp.yaw, 0.0f) * Vector3::forward();
    // On the grass 30 m before the ramp, past the kerbs of the road beside it.
    Place(ramp.position - forward * 30.0f + Vector3{0.0f, 0.75f, 0.0f}, ramp.yaw, 0.0f);
    // The car is set down 0.75 m up and at rest, so it settles first; the second `Place` keeps the
    // settled position and adds the speed.
    rt.Seconds(1.5f);
    ASSERT_FALSE(Stunts().once);
    Place(car()->node().position(), ramp.yaw, 80.0f / 3.6f);
    car()->SetInput({0.12f, 0.0f, 0.0f, false});
    ASSERT_TRUE(RunUntil([&] { return Stunts().once; }, 4.0f)) << "never left the ground";
    const double takeOff = Time::time();
    EXPECT_GT(Vector3::Dot(car()->node().position() - ramp.position, forward), ramp.length * 0.5f)
        << "off the lip";
    float top = 0.0f;
    ASSERT_TRUE(RunUntil(
        [&] {
          top = std::max(top, car()->node().position().y);
          return !Stunts().once;
        },
        6.0f))
        << "never landed";
    const double flight = Time::time() - takeOff;
    EXPECT_GE(flight, 1.7) << "in the air";
    EXPECT_LE(flight, 4.0);
    EXPECT_GE(top, ramp.height + 2.0f);
    const Vector3 landedAt = car()->node().position();
    // `ramp.position` is the foot of the ramp, so subtracting the length measures from the lip: 75
    // m past the foot of a 12 m ramp counts as 63 m.
    const float distance = Vector3::Dot(landedAt - ramp.position, forward) - ramp.length;
    EXPECT_GT(distance, 45.0f);
    EXPECT_LT(distance, 100.0f);
    rt.Seconds(1.0f);
    EXPECT_GT(car()->node().up().y, 0.8f) << "standing on its wheels after the landing";
    EXPECT_GT(car()->speed(), 40.0f) << "rolled on without hitting anything";
    car()->SetInput({0.0f, 1.0f, 0.0f, false});
    rt.Seconds(2.5f);
  }
  // Checked after the last jump, so a gravity change left behind by a flight shows up here.
  EXPECT_EQ(Physics::gravity(), Booster::kNormalGravity);
}

}  // namespace
}  // namespace pc::test
