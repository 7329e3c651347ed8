/*
 * Checks the geometry of the generated city's ramps without running any physics. The suite
 * generates one `CityMap` from the default seed and all tests read it through `City()`. The
 * helpers turn a ramp's yaw into forward and right axes, and the tests sample points along those
 * axes against the boxes, props, lanes and other ramps of the map.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "citygen/CityGenerator.h"
#include "platform/math/Quaternion.h"

namespace pc {
namespace {

// The city's ramps as the map tool lays them out: made for jumping at speed from
// the road beside them.
class RampLayoutTest : public ::testing::Test {
 protected:
  // The map is built once for the whole suite and shared, so tests must leave it unchanged;
  // `City()` is valid only between this call and `TearDownTestSuite`.
  static void SetUpTestSuite() { sCity = new CityMap(CityGenerator::Generate(CityGenerator::kDefaultSeed)); }
  static void TearDownTestSuite() {
    delete sCity;
    sCity = nullptr;
  }
  static const CityMap& City() { return *sCity; }
  static Vector3 Forward(const CityRamp& r) {
    return Quaternion::Euler(0.0f, r.yaw, 0.0f) * Vector3::forward();
  }
  static Vector3 Right(const CityRamp& r) { return Quaternion::Euler(0.0f, r.yaw, 0.0f) * Vector3::right(); }
  static Vector3 Lip(const CityRamp& r) {
    return r.position + Forward(r) * r.length + Vector3{0, r.height, 0};
  }
  // Whether `p` lies inside `box` grown by `margin` on every side (in the box's own frame).
  static bool Inside(const CityBox& box, const Vector3& p, float margin) {
    // Undoing the box's yaw turns the test into three comparisons with half the size, whatever way
    // the box faces.
    Vector3 local = Quaternion::Inverse(Quaternion::Euler(0.0f, box.yaw, 0.0f)) * (p - box.centre);
    return std::fabs(local.x) <= box.size.x * 0.5f + margin &&
           std::fabs(local.y) <= box.size.y * 0.5f + margin &&
           std::fabs(local.z) <= box.size.z * 0.5f + margin;
  }
  static bool OnRampFootprint(const CityRamp& r, const Vector3& p) {
    // The axes are level because only yaw is applied, so the height of `p` has no effect on the
    // result.
    Vector3 d = p - r.position;
    float along = Vector3::Dot(d, Forward(r)), across = Vector3::Dot(d, Right(r));
    return along >= -1.0f && along <= r.length + 1.0f && std::fabs(across) <= r.width * 0.5f + 1.0f;
  }
  static CityMap* sCity;
};
CityMap* RampLayoutTest::sCity = nullptr;

TEST_F(RampLayoutTest, EveryRampIsAtLeastThreeMetresHighWithASlopeACarCanTakeAtSpeed) {
  ASSERT_GE(City().ramps.size(), 4u);
  for (const CityRamp& r : City().ramps) {
    EXPECT_GE(r.height, 3.0f) << r.name;
    // The factor turns radians into degrees. A ramp 3 m high and 12 m long gives atan(0.25), about
    // 14 degrees, which passes; at 8 m long it would be about 20.6 and fail.
    const float slope = std::atan2(r.height, r.length) * 57.29578f;
    EXPECT_GT(slope, 12.0f) << r.name;
    EXPECT_LT(slope, 19.0f) << r.name;
    EXPECT_GE(r.width, 5.0f) << r.name;
  }
}

TEST_F(RampLayoutTest, NothingStandsInARampsFlightLineFor100MetresBeyondItsLip) {
  for (const CityRamp& r : City().ramps) {
    const Vector3 lip = r.position + Forward(r) * r.length;
    // The corridor is 3 m wider than the ramp on each side: a 5 m ramp is sampled from -5.5 to 5.5
    // m across.
    const float half = r.width * 0.5f + 3.0f;
    for (float along = 0.0f; along <= 100.0f; along += 1.0f)
      for (float across = -half; across <= half; across += 1.0f) {
        Vector3 p = lip + Forward(r) * along + Right(r) * across;
        p.y = 0.5f;
        for (const CityBox& b : City().buildings)
          ASSERT_FALSE(Inside(b, p, 0.5f)) << r.name << " hits " << b.name;
        // Taking the water's own centre height makes the vertical comparison pass, so only the
        // position in plan decides.
        for (const CityBox& w : City().water)
          ASSERT_FALSE(Inside(w, {p.x, w.centre.y, p.z}, 0.0f)) << r.name << " lands in " << w.name;
        for (const CityProp& prop : City().props)
          ASSERT_GT(Vector3::Distance({p.x, 0, p.z}, {prop.position.x, 0, prop.position.z}), 1.0f)
              << r.name << " hits " << prop.name;
        for (const CityRamp& other : City().ramps)
          if (&other != &r) {
            ASSERT_FALSE(OnRampFootprint(other, p)) << r.name << " lands on " << other.name;
          }
      }
  }
}

TEST_F(RampLayoutTest, EveryRampIsInSightOfALaneLeadingUpToIt) {
  for (const CityRamp& r : City().ramps) {
    const Vector3 lip = Lip(r);
    bool seen = false;
    for (const BakedRoad& road : City().TrafficData[0].RoadData) {
      for (const BakedLane& lane : road.Lanes) {
        const Vector3 a = lane.CachedPoints[0], b = lane.CachedPoints[3];
        const Vector3 dir = (b - a).normalized();
        // A dot product of 0.95 allows about 18 degrees between the lane and the ramp.
        if (Vector3::Dot(dir, Forward(r)) < 0.95f) continue;  // traffic heading the ramp's way
        for (float t = 0.0f; t <= 1.0f && !seen; t += 0.05f) {
          const Vector3 eye = a + (b - a) * t + Vector3{0.0f, 1.2f, 0.0f};
          const Vector3 d = eye - r.position;
          // `behind` is positive before the foot of the ramp and negative once past it.
          const float behind = -Vector3::Dot(d, Forward(r)), aside = std::fabs(Vector3::Dot(d, Right(r)));
          if (behind < 30.0f || behind > 120.0f || aside > 30.0f) continue;
          bool blocked = false;
          // Walks the line of sight in steps of 2 % and leaves out both ends, the eye and the lip
          // themselves.
          for (float s = 0.02f; s < 0.98f && !blocked; s += 0.02f) {
            const Vector3 q = eye + (lip - eye) * s;
            for (const CityBox& box : City().buildings) blocked = blocked || Inside(box, q, 0.0f);
          }
          // The first clear view ends the sampling, and `!seen` in the loop condition keeps later
          // lanes from overwriting it.
          seen = !blocked;
        }
      }
    }
    EXPECT_TRUE(seen) << r.name << " is seen from no lane 30 to 120 m before it";
  }
}

}  // namespace
}  // namespace pc
