/*
 * Covers how colliders enter, leave and change the physics world: their bounds, mesh validation,
 * which rigid body they belong to, enabling and moving. Most checks look from outside, through
 * raycasts or reported bounds, after changing a component or its node. Node moves reach the
 * queries through a step or SyncTransforms, while the enabling and resizing tested here show up at
 * once.
 */
#include "PhysicsFixture.h"

namespace pc {
namespace {

using test::PhysicsTestBase;

class ColliderTest : public PhysicsTestBase {};

// A flat 2 by 2 square. With the triangles 0,1,2 and 0,2,3 used below, the winding makes its
// normal point up, towards the downward rays.
std::vector<Vector3> QuadVertices() {
  return {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
}

TEST_F(ColliderTest, EveryShapeReportsItsWorldBounds) {
  SceneObject& o = Object("Shapes", {10, 0, 0});
  o.node().SetLocalScale({2, 2, 2});
  BoxCollider& box = o.AddComponent<BoxCollider>();
  box.SetSize({1, 2, 3});
  box.SetCenter({0, 1, 0});
  // Scale applies to both size and centre: half of {1, 2, 3} times 2 gives extents {1, 2, 3}, and
  // the local centre height 1 becomes 2 in the world.
  Bounds b = box.bounds();
  EXPECT_NEAR(b.center.x, 10.0f, 1e-3f);
  EXPECT_NEAR(b.center.y, 2.0f, 1e-3f);
  EXPECT_NEAR(b.extents.x, 1.0f, 0.05f);
  EXPECT_NEAR(b.extents.y, 2.0f, 0.05f);
  EXPECT_NEAR(b.extents.z, 3.0f, 0.05f);

  SceneObject& s = Object("Sphere", {0, 5, 0});
  SphereCollider& sphere = s.AddComponent<SphereCollider>();
  sphere.SetRadius(1.5f);
  EXPECT_NEAR(sphere.bounds().extents.y, 1.5f, 0.05f);

  SceneObject& c = Object("Capsule", {0, 5, 0});
  CapsuleCollider& capsule = c.AddComponent<CapsuleCollider>();
  // Direction 2 is the z axis. Height includes the round ends, so the half length is 4 / 2 = 2 and
  // the other extents equal the radius.
  capsule.SetDirection(2);
  capsule.SetRadius(0.5f);
  capsule.SetHeight(4.0f);
  EXPECT_NEAR(capsule.bounds().extents.z, 2.0f, 0.05f);
  EXPECT_NEAR(capsule.bounds().extents.x, 0.5f, 0.05f);

  SceneObject& m = Object("Road", {0, 1, 0});
  MeshCollider& mesh = m.AddComponent<MeshCollider>();
  ASSERT_TRUE(mesh.SetMesh(QuadVertices(), {0, 1, 2, 0, 2, 3}));
  EXPECT_NEAR(mesh.bounds().center.y, 1.0f, 1e-3f);
  EXPECT_NEAR(mesh.bounds().extents.x, 1.0f, 0.05f);
}

TEST_F(ColliderTest, ABrokenMeshIsRejectedWithAnErrorAndTheOldMeshStays) {
  SceneObject& m = Object("Road", {0, 0, 0});
  MeshCollider& mesh = m.AddComponent<MeshCollider>();
  ASSERT_TRUE(mesh.SetMesh(QuadVertices(), {0, 1, 2, 0, 2, 3}));
  struct Case {
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    const char* error;
  } cases[] = {
      {QuadVertices(), {0, 1}, "not a multiple of 3"},
      {QuadVertices(), {0, 1, 4}, "outside the 4 vertices"},
      {QuadVertices(), {0, -1, 2}, "outside the 4 vertices"},
      {{{0, 0, 0}, {NAN, 0, 0}, {1, 0, 0}}, {0, 1, 2}, "vertex 1 is not a finite number"},
  };
  for (const Case& c : cases) {
    // Clearing the log ensures that the message found below belongs to this case.
    rt.log.Clear();
    EXPECT_FALSE(mesh.SetMesh(c.vertices, c.triangles));
    EXPECT_TRUE(rt.log.Contains(LogLevel::Error, c.error)) << c.error;
    // Still the two triangles of the first mesh, so a rejected call changes nothing.
    EXPECT_EQ(mesh.triangleCount(), 2);
  }
  EXPECT_TRUE(Physics::Raycast({0.5f, 5, 0.5f}, Vector3::down(), 10.0f)) << "the old mesh still collides";
}

TEST_F(ColliderTest, CollidersBelowARigidBodyBelongToIt) {
  SceneObject& car = Object("Car", {0, 10, 0});
  SceneObject& body = Object("Body", {0, 10.5f, 0}, &car.node());
  BoxCollider& hull = body.AddComponent<BoxCollider>();
  SphereCollider& bumper = car.AddComponent<SphereCollider>();
  EXPECT_EQ(hull.attachedRigidbody(), nullptr);
  Rigidbody& rb = car.AddComponent<Rigidbody>();
  // The collider existed before the body, so adding a Rigidbody must also claim colliders already
  // below it.
  EXPECT_EQ(hull.attachedRigidbody(), &rb);
  EXPECT_EQ(bumper.attachedRigidbody(), &rb);

  // A second body further down takes the colliders below it.
  Rigidbody& inner = body.AddComponent<Rigidbody>();
  EXPECT_EQ(hull.attachedRigidbody(), &inner);
  // A disabled body no longer counts, so the hull goes back to the next enabled one above it.
  inner.SetEnabled(false);
  EXPECT_EQ(hull.attachedRigidbody(), &rb);

  // The compound falls as one, child collider and all.
  Steps(10);
  // Ten steps of 0.02 s are 0.2 s of free fall, about 0.2 m, which takes the hull from 10.5 to
  // roughly 10.3.
  EXPECT_LT(hull.bounds().center.y, 10.4f);
  rb.SetEnabled(false);
  EXPECT_EQ(hull.attachedRigidbody(), nullptr);
}

TEST_F(ColliderTest, AMeshUnderARigidBodyIsLeftOutWithAWarning) {
  SceneObject& car = Object("Car", {0, 0, 0});
  SceneObject& shell = Object("Shell", {0, 0, 0}, &car.node());
  MeshCollider& mesh = shell.AddComponent<MeshCollider>();
  mesh.SetMesh(QuadVertices(), {0, 1, 2, 0, 2, 3});
  // The mesh is hit first as static geometry, so the later miss is due to the body added above it.
  EXPECT_TRUE(Physics::Raycast({0.5f, 5, 0.5f}, Vector3::down(), 10.0f));
  Rigidbody& rb = car.AddComponent<Rigidbody>();
  EXPECT_TRUE(rt.log.Contains(LogLevel::Warning, "MeshCollider on 'Shell' is under the rigid body of 'Car'"));
  EXPECT_FALSE(Physics::Raycast({0.5f, 5, 0.5f}, Vector3::down(), 10.0f));
  rb.SetEnabled(false);
  EXPECT_TRUE(Physics::Raycast({0.5f, 5, 0.5f}, Vector3::down(), 10.0f)) << "static geometry again";
}

TEST_F(ColliderTest, ADisabledColliderLeavesTheWorldAndComesBackWhenEnabled) {
  BoxCollider& wall = StaticBox("Wall", {0, 0, 5}, {4, 4, 1});
  EXPECT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), 10.0f));
  // Counted while the wall is in the world, so the drop by one shows that it is really removed and
  // not just skipped by queries.
  int objects = world().simulationObjectCount();
  wall.SetEnabled(false);
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::forward(), 10.0f));
  EXPECT_EQ(world().simulationObjectCount(), objects - 1);
  wall.owner().SetActive(false);
  // Enabling is not enough while the owner is inactive; the collider returns only when both
  // conditions hold.
  wall.SetEnabled(true);
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::forward(), 10.0f)) << "its object is inactive";
  wall.owner().SetActive(true);
  EXPECT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), 10.0f));
}

TEST_F(ColliderTest, MovingAStaticColliderTakesEffectAtTheNextStep) {
  BoxCollider& wall = StaticBox("Wall", {0, 0, 5}, {4, 4, 1});
  wall.node().SetPosition({0, 0, 8});
  RaycastHit hit;
  Steps(1);
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), hit, 20.0f));
  // The wall is 1 deep, so at z = 8 its near face is at 7.5.
  EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
  wall.node().SetPosition({0, 0, 3});
  // Makes the new position visible to queries without running a step.
  Physics::SyncTransforms();
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), hit, 20.0f));
  EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
  // A new size needs neither a step nor a sync: with depth 3 at z = 3 the near face is at 1.5.
  wall.SetSize({4, 4, 3});
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vector3::forward(), hit, 20.0f));
  EXPECT_NEAR(hit.distance, 1.5f, 1e-3f);
}

}  // namespace
}  // namespace pc
