/*
 * Checks the tree of scene nodes: how world poses follow from the parents, what reparenting keeps,
 * and how objects and components are found along the tree. Each test builds a few named objects in
 * an empty scene, gives them simple poses and compares the results with hand-worked numbers. Turns
 * are 90 degrees about y, which swap axes and keep those numbers whole.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"

namespace pc {
namespace {

// Compares with a tolerance because poses that pass through quaternions pick up rounding errors.
void ExpectNear(const Vector3& a, const Vector3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

class SceneNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The empty builder is enough: Make needs a loaded scene to create objects in.
    rt.Load("S", [](Scene&) {});
  }
  SceneObject& Make(const char* name, SceneNode* parent = nullptr) {
    return rt.scene().CreateObject(name, parent);
  }
  test::HeadlessRuntime rt;
};

TEST_F(SceneNodeTest, ChildWorldPoseComposesParentPositionRotationAndScale) {
  SceneObject& parent = Make("parent");
  parent.node().SetPosition({10, 0, 0});
  parent.node().SetRotation(Quaternion::Euler(0, 90, 0));
  parent.node().SetLocalScale({2, 2, 2});
  SceneObject& child = Make("child", &parent.node());
  child.node().SetLocalPosition({0, 0, 1});
  // Scale first, then rotation, then position: (0, 0, 1) becomes (0, 0, 2), then (2, 0, 0), then
  // (12, 0, 0).
  ExpectNear(child.node().position(), {12, 0, 0});
  ExpectNear(child.node().forward(), {1, 0, 0});
  ExpectNear(child.node().lossyScale(), {2, 2, 2});

  child.node().SetPosition({10, 0, 4});
  // The way back: the world offset (0, 0, 4) turns into (-4, 0, 0), and halving for the scale
  // gives (-2, 0, 0).
  ExpectNear(child.node().localPosition(), {-2, 0, 0});
  ExpectNear(parent.node().InverseTransformPoint({12, 0, 0}), {0, 0, 1});
  // A direction is only rotated; with the scale applied its length would be 2.
  ExpectNear(parent.node().TransformDirection({0, 0, 1}), {1, 0, 0});
}

TEST_F(SceneNodeTest, ReparentingKeepsWorldPoseOrLocalValuesAsAsked) {
  SceneObject& a = Make("a");
  a.node().SetPosition({5, 0, 0});
  a.node().SetRotation(Quaternion::Euler(0, 90, 0));
  SceneObject& b = Make("b");
  b.node().SetPosition({1, 2, 3});

  b.node().SetParent(&a.node(), true);
  ExpectNear(b.node().position(), {1, 2, 3});
  EXPECT_EQ(a.node().childCount(), 1);

  b.node().SetParent(nullptr);
  // Called without the second argument, SetParent keeps the world pose, as with true.
  ExpectNear(b.node().position(), {1, 2, 3});
  EXPECT_EQ(a.node().childCount(), 0);

  b.node().SetParent(&a.node(), false);
  ExpectNear(b.node().localPosition(), {1, 2, 3});
  // With false the local numbers stay and the pose moves: (1, 2, 3) turns into (3, 2, -1), then
  // a's x of 5 is added.
  ExpectNear(b.node().position(), {5 + 3, 2, -1});
}

TEST_F(SceneNodeTest, ANodeCannotBecomeItsOwnDescendant) {
  SceneObject& a = Make("a");
  SceneObject& b = Make("b", &a.node());
  // b already hangs below a, so this would close a loop; the call leaves both links as they were.
  a.node().SetParent(&b.node());
  EXPECT_EQ(a.node().parent(), nullptr);
  EXPECT_EQ(b.node().parent(), &a.node());
}

TEST_F(SceneNodeTest, FindWalksAPathOfNames) {
  SceneObject& car = Make("Car");
  SceneObject& body = Make("Body", &car.node());
  Make("Collider", &body.node());
  ASSERT_NE(car.node().Find("Body/Collider"), nullptr);
  EXPECT_EQ(car.node().Find("Body/Collider")->owner().name(), "Collider");
  EXPECT_EQ(car.node().Find("Body/Missing"), nullptr);
  EXPECT_EQ(&car.node().Find("Body/Collider")->root(), &car.node());
}

struct Marker : Component {};
struct OtherMarker : Component {};

TEST_F(SceneNodeTest, GetComponentFamilySearchesSelfChildrenParentsAndSkipsInactive) {
  SceneObject& root = Make("root");
  SceneObject& mid = Make("mid", &root.node());
  SceneObject& leaf = Make("leaf", &mid.node());
  Marker& m = leaf.AddComponent<Marker>();
  OtherMarker& o = root.AddComponent<OtherMarker>();

  EXPECT_EQ(root.GetComponentInChildren<Marker>(), &m);
  EXPECT_EQ(leaf.GetComponentInParent<OtherMarker>(), &o);
  EXPECT_EQ(leaf.GetComponent<OtherMarker>(), nullptr);
  EXPECT_EQ(&leaf.rootObject(), &root);

  // Switching off the middle object hides the leaf as well, although the leaf's own switch is
  // untouched. Passing true searches inactive objects too.
  mid.SetActive(false);
  EXPECT_EQ(root.GetComponentInChildren<Marker>(), nullptr);
  EXPECT_EQ(root.GetComponentInChildren<Marker>(true), &m);
  EXPECT_EQ(root.GetComponentsInChildren<Marker>(true).size(), 1u);
}

TEST_F(SceneNodeTest, LayersAndTagsByName) {
  SceneObject& o = Make("o");
  EXPECT_TRUE(o.SetLayer("Road"));
  EXPECT_EQ(Layers::LayerToName(o.layer()), "Road");
  EXPECT_FALSE(o.SetLayer("NoSuchLayer"));
  EXPECT_EQ(Layers::LayerToName(o.layer()), "Road");
  // The mask has one bit for each layer's index, and Default is index 0.
  EXPECT_EQ(Layers::GetMask({"Default", "Road"}), (1u << 0) | (1u << Layers::NameToLayer("Road")));
  EXPECT_EQ(o.tag(), "Untagged");
  o.SetTag("Pickup");
  EXPECT_TRUE(o.CompareTag("Pickup"));
}

}  // namespace
}  // namespace pc
