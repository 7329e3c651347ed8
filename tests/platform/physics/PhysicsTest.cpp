/*
 * Tests the Physics queries and layer rules against a small fixed scene. SetUp lines up a trigger,
 * a car and a barrier along +z above a road mesh, so a forward cast from the origin meets them in
 * a known order and masks, limits and the trigger flag decide which one is returned. Tests that
 * need other shapes place them clear of that line.
 */
#include "PhysicsFixture.h"

namespace pc {
namespace {

using test::PhysicsTestBase;

// Layer indexes, not masks: queries need Layers::Bit to turn them into a mask, while SetLayer and
// IgnoreLayerCollision take them directly.
constexpr int kRoad = 8;
constexpr int kAI = 10;
constexpr int kObstacle = 11;

// Three walls across +z: an AI car at 5 m, an obstacle at 10 m, a trigger at 3 m,
// and a road mesh below.
class PhysicsTest : public PhysicsTestBase {
 protected:
  // Each wall is 1 deep, so the near faces are at 2.5 for Zone, 4.5 for Car and 9.5 for Barrier.
  void SetUp() override {
    StaticBox("Car", {0, 0, 5}, {4, 4, 1}, kAI);
    StaticBox("Barrier", {0, 0, 10}, {4, 4, 1}, kObstacle);
    BoxCollider& zone = StaticBox("Zone", {0, 0, 3}, {4, 4, 1}, 0);
    zone.SetTrigger(true);
    SceneObject& road = Object("Road", {0, -2, 0});
    road.SetLayer(kRoad);
    road.AddComponent<MeshCollider>().SetMesh({{-50, 0, -50}, {-50, 0, 50}, {50, 0, 50}, {50, 0, -50}},
                                              {0, 1, 2, 0, 2, 3});
  }
};

TEST_F(PhysicsTest, RaycastReturnsTheNearestHitWithPointNormalDistanceAndCollider) {
  RaycastHit hit;
  // The direction has length 2, yet the distance is still 4.5, so it is measured in world units
  // and not in multiples of the direction.
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 2}, hit, 50.0f));
  EXPECT_EQ(hit.collider->owner().name(), "Car");
  EXPECT_EQ(&hit.object(), &hit.collider->owner());
  EXPECT_EQ(hit.rigidbody(), nullptr);
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.point.z, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);

  // The walls reach only x = 2, so this ray misses them and falls from 10 to the road at -2, a
  // distance of 12.
  ASSERT_TRUE(Physics::Raycast({3, 10, 20}, Vector3::down(), hit, 50.0f));
  EXPECT_EQ(hit.collider->owner().name(), "Road");
  EXPECT_NEAR(hit.distance, 12.0f, 1e-3f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
}

TEST_F(PhysicsTest, RaycastAndSphereCastRespectLayerMasksAndDistance) {
  // With the limit 8.5 the ray stops short of the barrier's face at 9.5, and the sphere reaches
  // only 8.5 + 0.5 = 9. The road runs parallel to the cast 2 below it, so its mask finds nothing.
  struct Case {
    uint32_t mask;
    float maxDistance;
    const char* expected;  // nullptr: no hit
  } cases[] = {
      {Layers::kAll, 50.0f, "Car"},
      {Layers::Bit(kObstacle), 50.0f, "Barrier"},
      {Layers::Bit(kAI) | Layers::Bit(kObstacle), 50.0f, "Car"},
      {Layers::Bit(kObstacle), 8.5f, nullptr},
      {Layers::Bit(kRoad), 50.0f, nullptr},
      {0, 50.0f, nullptr},
  };
  for (const Case& c : cases) {
    RaycastHit ray, sphere;
    bool rayHit = Physics::Raycast({0, 0, 0}, Vector3::forward(), ray, c.maxDistance, c.mask);
    bool sphereHit = Physics::SphereCast({0, 0, 0}, 0.5f, Vector3::forward(), sphere, c.maxDistance, c.mask);
    ASSERT_EQ(rayHit, c.expected != nullptr) << c.mask;
    ASSERT_EQ(sphereHit, c.expected != nullptr) << c.mask;
    if (!c.expected) continue;
    EXPECT_EQ(ray.collider->owner().name(), c.expected);
    EXPECT_EQ(sphere.collider->owner().name(), c.expected);
    // For the car the ray travels 4.5 and the sphere's centre 4.0.
    EXPECT_NEAR(sphere.distance, ray.distance - 0.5f, 0.02f) << "the sphere stops a radius short";
  }
}

TEST_F(PhysicsTest, TriggersAreHitOnlyWhenAskedFor) {
  RaycastHit hit;
  // The final true lets triggers count, so the zone in front of the car becomes the nearest hit.
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), hit, 50.0f, Layers::kAll, true));
  EXPECT_EQ(hit.collider->owner().name(), "Zone");
  ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.5f, Vector3::forward(), hit, 50.0f, Layers::kAll, true));
  EXPECT_EQ(hit.collider->owner().name(), "Zone");
  ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.5f, Vector3::forward(), hit, 50.0f));
  EXPECT_EQ(hit.collider->owner().name(), "Car");
}

TEST_F(PhysicsTest, ASphereCastIgnoresWhatItOverlapsAtItsStart) {
  RaycastHit hit;
  // Starting inside the AI car: the barrier behind it is the first hit.
  ASSERT_TRUE(Physics::SphereCast({0, 0, 5}, 1.0f, Vector3::forward(), hit, 15.0f));
  EXPECT_EQ(hit.collider->owner().name(), "Barrier");
  // The barrier's face is 4.5 from the start, less the radius of 1.
  EXPECT_NEAR(hit.distance, 3.5f, 0.02f);
  // A ray that starts inside a box does not hit that box either.
  ASSERT_TRUE(Physics::Raycast({0, 0, 5}, Vector3::forward(), hit, 15.0f));
  EXPECT_EQ(hit.collider->owner().name(), "Barrier");
}

TEST_F(PhysicsTest, ASphereCastMeetsBoxEdgesAndCornersWhereTheyAreRound) {
  // The post's near face is at z = -21, 9 from the cast origins. The 15 limit ends each cast at z
  // = -15, well before the walls from SetUp.
  StaticBox("Post", {0, 0, -20}, {2, 2, 2});
  struct Case {
    Vector3 origin;
    // A negative value marks a case that must miss. For the corner, the origin is 0.3 outside in
    // both x and y, so the squared offset is 0.18 and the centre stops sqrt(0.07), about 0.265,
    // before the face plane. At x = 1.6 the offset of 0.6 exceeds the radius.
    float expected;  // distance travelled along +z
  } cases[] = {
      {{0.5f, 0, -30}, 8.5f},         // face
      {{1.3f, 0, -30}, 9.0f - 0.4f},  // edge: 0.3 beside it, touches 0.4 before the face
      {{1.3f, 1.3f, -30}, 9.0f - std::sqrt(0.25f - 0.18f)},  // corner
      {{1.6f, 0, -30}, -1.0f},                               // passes by
  };
  for (const Case& c : cases) {
    RaycastHit hit;
    bool hitSomething = Physics::SphereCast(c.origin, 0.5f, Vector3::forward(), hit, 15.0f);
    ASSERT_EQ(hitSomething, c.expected > 0.0f) << c.origin;
    if (!hitSomething) continue;
    EXPECT_EQ(hit.collider->owner().name(), "Post");
    EXPECT_NEAR(hit.distance, c.expected, 1e-3f) << c.origin;
    // The hit point must lie on the sphere's surface at the moment of contact, one radius from its
    // centre there.
    EXPECT_NEAR(Vector3::Distance(hit.point, c.origin + Vector3::forward() * hit.distance), 0.5f, 1e-3f);
  }
}

TEST_F(PhysicsTest, CastsAgainstARigidBodyNameTheChildColliderAndTheBody) {
  SceneObject& car = Object("Player", {20, 0, 0});
  car.SetLayer(9);
  car.AddComponent<BoxCollider>().SetSize({2, 1, 4});
  // The roof spans heights 0.5 to 1.5 and rests on the car's own box, so a downward ray meets it
  // first.
  SceneObject& roof = Object("Roof", {20, 1, 0}, &car.node());
  roof.SetLayer(kObstacle);
  roof.AddComponent<BoxCollider>().SetSize({2, 1, 2});
  Rigidbody& rb = car.AddComponent<Rigidbody>();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({20, 10, 0}, Vector3::down(), hit, 20.0f));
  EXPECT_EQ(hit.collider->owner().name(), "Roof");
  EXPECT_EQ(hit.rigidbody(), &rb);
  // The mask is tested against each collider's own layer, not the body's: the roof is skipped and
  // the ray goes on to the car's top at 0.5.
  ASSERT_TRUE(Physics::Raycast({20, 10, 0}, Vector3::down(), hit, 20.0f, Layers::Bit(9)));
  EXPECT_EQ(hit.collider->owner().name(), "Player");
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
  ASSERT_TRUE(Physics::SphereCast({20, 10, 0}, 0.3f, Vector3::down(), hit, 20.0f, Layers::Bit(9)));
  EXPECT_EQ(hit.collider->owner().name(), "Player");
}

TEST_F(PhysicsTest, DegenerateQueriesHitNothingAndCastsAreCounted) {
  // Read as a starting value, so casts counted earlier don't affect the check.
  uint64_t before = Physics::castCount();
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::zero(), 50.0f));
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::forward(), 0.0f));
  RaycastHit hit;
  EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.0f, Vector3::forward(), hit, 50.0f));
  EXPECT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward()));  // no limit
  // The three casts that hit nothing are counted too.
  EXPECT_EQ(Physics::castCount(), before + 4);
}

TEST_F(PhysicsTest, OverlapSphereFindsTheCollidersItTouches) {
  // The sphere covers z from 3.2 to 4.8, so it also overlaps the zone, which ends at 3.5, but
  // triggers are left out by default. Radius 1.6 touches both walls and still doesn't reach the
  // road 2 below.
  std::vector<Collider*> found = Physics::OverlapSphere({0, 0, 4}, 0.8f);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->owner().name(), "Car");
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 4}, 1.6f, Layers::kAll, true).size(), 2u);
  EXPECT_TRUE(Physics::OverlapSphere({0, 0, 4}, 0.8f, Layers::Bit(kObstacle)).empty());
}

TEST_F(PhysicsTest, IgnoredLayerPairsPassThroughEachOther) {
  Ground(kRoad);
  Physics::IgnoreLayerCollision(kAI, kRoad);
  // Asked in the opposite order from the call above: a pair has no direction.
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(kRoad, kAI));
  Rigidbody& ghost = DynamicBox("Ghost", {30, 2, 0});
  // The layer changes after the collider and body exist, and the ignored pair must still apply.
  ghost.owner().SetLayer(kAI);
  Rigidbody& solid = DynamicBox("Solid", {35, 2, 0});
  Steps(100);
  // Below -2 the ghost has passed both the ground slab and the road mesh, which share the ignored
  // layer.
  EXPECT_LT(ghost.position().y, -2.0f);
  EXPECT_NEAR(solid.position().y, 0.5f, 0.05f);
  Physics::IgnoreLayerCollision(kAI, kRoad, false);
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(kAI, kRoad));
}

}  // namespace
}  // namespace pc
