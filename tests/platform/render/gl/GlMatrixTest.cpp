/*
 * Checks the matrices of the GL renderer against values worked out another way. Model and view
 * matrices are compared with a scene node posed in a headless runtime, the projection with known
 * points of its view volume, and the normal matrix with the right angle between a surface and its
 * normal.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "platform/math/Mathf.h"
#include "platform/render/gl/internal/GlMatrix.h"

namespace pc {
namespace {

using gl::Mat3;
using gl::Mat4;

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(GlMatrix, ModelMatrixPlacesPointsAsTheSceneNodeDoes) {
  test::HeadlessRuntime rt;
  rt.Load("M", [](Scene& s) {
    SceneObject& parent = s.CreateObject("Parent");
    parent.node().SetPositionAndRotation({3, -2, 7}, Quaternion::Euler(20, 130, -35));
    SceneObject& child = s.CreateObject("Child", &parent.node());
    child.node().SetLocalPosition({1, 2, 3});
    child.node().SetLocalRotation(Quaternion::Euler(-60, 10, 80));
    // The scale is uniform on purpose: with a rotated parent, uneven scales in the chain could
    // shear, which a single TRS matrix cannot express.
    child.node().SetLocalScale({2, 2, 2});
  });
  const SceneNode& n = rt.scene().Find("Child")->node();
  const Mat4 model = Mat4::TRS(n.position(), n.rotation(), n.lossyScale());
  for (const Vector3& p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0.5f, -2, 4), Vector3(-3, 1, -1)})
    ExpectNear(model.TransformPoint(p), n.TransformPoint(p), 1e-3f);
  // The view matrix undoes the node's pose: the node's own position is the eye at the origin.
  const Mat4 view = Mat4::View(n.position(), n.rotation());
  ExpectNear(view.TransformPoint(n.position()), Vector3::zero(), 1e-3f);
  ExpectNear(view.TransformPoint(n.position() + n.forward() * 5.0f), {0, 0, 5}, 1e-3f);
  const Mat4 round = model * model.Inverse();
  // Indices 0, 5, 10 and 15 are the diagonal, so this compares with the identity matrix.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(round.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-4f);
}

TEST(GlMatrix, PerspectiveMapsTheNearPlaneToMinusOneAndTheFarPlaneToOne) {
  const Mat4 p = Mat4::Perspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
  EXPECT_NEAR(p.TransformPoint({0, 0, 0.3f}).z, -1.0f, 1e-4f);
  EXPECT_NEAR(p.TransformPoint({0, 0, 1000.0f}).z, 1.0f, 1e-3f);
  // A point on the top edge of the view, and right stays right in a left-handed view.
  const float top = std::tan(30.0f * Mathf::Deg2Rad) * 10.0f;
  // Half of 60 degrees gives tan(30) * 10 = 5.77 at depth 10, which must land on y = 1.
  EXPECT_NEAR(p.TransformPoint({0, top, 10}).y, 1.0f, 1e-4f);
  EXPECT_GT(p.TransformPoint({1, 0, 10}).x, 0.0f);
}

TEST(GlMatrix, NormalsStayPerpendicularToSurfacesUnderUnevenScale) {
  const Mat4 model = Mat4::TRS({1, 2, 3}, Quaternion::Euler(0, 45, 0), {4, 1, 1});
  const Mat3 n = Mat3::NormalMatrix(model);
  // A slanted face of the unscaled box: tangent t, normal nn.
  const Vector3 t = Vector3(1, 1, 0).normalized(), nn = Vector3(1, -1, 0).normalized();
  // Subtracting the transformed origin removes the translation, leaving a direction.
  const Vector3 worldT = model.TransformPoint(t) - model.TransformPoint(Vector3::zero());
  // Mat3 is stored by columns, so m[0], m[3], m[6] form the first row.
  const Vector3 worldN(n.m[0] * nn.x + n.m[3] * nn.y + n.m[6] * nn.z,
                       n.m[1] * nn.x + n.m[4] * nn.y + n.m[7] * nn.z,
                       n.m[2] * nn.x + n.m[5] * nn.y + n.m[8] * nn.z);
  // Before the rotation t becomes (4, 1, 0) / sqrt(2). Scaling nn the same way would give a dot
  // product of (16 - 1) / 2 = 7.5; dividing its x by 4 instead gives 0.
  EXPECT_NEAR(Vector3::Dot(worldT, worldN), 0.0f, 1e-4f);
}

}  // namespace
}  // namespace pc
