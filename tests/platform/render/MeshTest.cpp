/*
 * Checks mesh data from construction to its place in the world: built shapes, replacing a mesh's
 * contents, and the bounds a renderer reports. Builder output is tested for size and for winding
 * that agrees with its normals. SetData is given broken and valid input to show that a refusal
 * leaves the mesh as it was. The renderer test then carries a box's bounds through two nested
 * nodes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "HeadlessRuntime.h"
#include "platform/render/MeshBuilder.h"
#include "platform/render/MeshRenderer.h"

namespace pc {
namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

struct BuilderCase {
  std::string name;
  std::function<std::shared_ptr<Mesh>()> build;
  // Half the size along each axis, as in Bounds, so a box of 2 x 4 x 6 expects 1, 2, 3.
  Vector3 extents;
};

TEST(MeshBuilderTest, ShapesAreCentredWithTheirSizeAndFrontFacesMatchTheirNormals) {
  const BuilderCase cases[] = {
      {"box",
       [] {
         return MeshBuilder::Box({2, 4, 6});
       },
       {1, 2, 3}},
      {"quad", [] { return MeshBuilder::Quad(2, 1); }, {1, 0.5f, 0}},
      {"plane", [] { return MeshBuilder::Plane(10, 20, 4); }, {5, 0, 10}},
      {"cylinder y", [] { return MeshBuilder::Cylinder(0.5f, 2, 16); }, {0.5f, 1, 0.5f}},
      {"wheel on x", [] { return MeshBuilder::Cylinder(0.35f, 0.25f, 12, Axis::X); }, {0.125f, 0.35f, 0.35f}},
      {"sphere", [] { return MeshBuilder::Sphere(1, 16, 8); }, {1, 1, 1}},
  };
  for (const BuilderCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = c.build();
    ExpectNear(mesh->bounds().center, Vector3::zero());
    ExpectNear(mesh->bounds().extents, c.extents);
    ASSERT_EQ(mesh->subMeshCount(), 1);
    EXPECT_EQ(mesh->normals().size(), mesh->vertices().size());
    EXPECT_EQ(mesh->uvs().size(), mesh->vertices().size());
    ASSERT_GT(mesh->triangleCount(), 0);
    // Clockwise from the front in our left-handed frame: the winding's normal
    // and the vertex normals must agree, or the backend culls the wrong side.
    const auto& v = mesh->vertices();
    const auto& n = mesh->normals();
    const auto& idx = mesh->indices();
    int wrong = 0;
    for (size_t i = 0; i < idx.size(); i += 3) {
      Vector3 face = Vector3::Cross(v[idx[i + 1]] - v[idx[i]], v[idx[i + 2]] - v[idx[i]]);
      // Triangles with almost no area, such as those that can occur at a sphere's poles, have no
      // usable direction and are left out.
      if (face.sqrMagnitude() < 1e-12f) continue;
      if (Vector3::Dot(face, n[idx[i]] + n[idx[i + 1]] + n[idx[i + 2]]) <= 0) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(MeshTest, BrokenDataIsRefusedWithAReasonAndTheOldContentsStay) {
  auto mesh = MeshBuilder::Quad();
  const uint32_t version = mesh->version();
  const int vertices = mesh->vertexCount();

  // Each of these has a single fault: one normal for three vertices, index 3 where 2 is the last,
  // two indices for a triangle, and a submesh of six indices where three exist.
  MeshData tooFewNormals{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}}, {}, {}, {0, 1, 2}, {}};
  MeshData indexPastEnd{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, {}, {0, 1, 3}, {}};
  MeshData halfTriangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, {}, {0, 1}, {}};
  MeshData submeshPastEnd{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, {}, {0, 1, 2}, {{0, 6}}};
  for (MeshData* bad : {&tooFewNormals, &indexPastEnd, &halfTriangle, &submeshPastEnd}) {
    RenderDataResult r = mesh->SetData(*bad);
    EXPECT_FALSE(r.ok());
    // The reason must name the mesh, so that a message in a log can be traced to its source.
    EXPECT_NE(r.error.find("Quad"), std::string::npos) << r.error;
  }
  // An unchanged version tells users of the mesh that there is nothing to reload, so a refused
  // call must not raise it.
  EXPECT_EQ(mesh->version(), version);
  EXPECT_EQ(mesh->vertexCount(), vertices);

  MeshData twoSlots{
      {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {}, {}, {}, {0, 1, 2, 0, 2, 3}, {{0, 3}, {3, 3}}};
  ASSERT_TRUE(mesh->SetData(twoSlots));
  EXPECT_GT(mesh->version(), version);
  EXPECT_EQ(mesh->subMeshCount(), 2);
  EXPECT_EQ(mesh->GetIndices(1).size(), 3u);
  // Asking for a submesh past the last one gives an empty list, not an error.
  EXPECT_TRUE(mesh->GetIndices(2).empty());
  ExpectNear(mesh->bounds().center, {0.5f, 0.5f, 0});
  mesh->RecalculateNormals();
  // For the first triangle, (0, 1, 0) x (1, 1, 0) = (0, 0, -1), which is back.
  ExpectNear(mesh->normals()[0], Vector3::back());
}

TEST(MeshRendererTest, WorldBoundsFollowTheNodeThroughItsParents) {
  test::HeadlessRuntime rt;
  MeshRenderer* r = nullptr;
  rt.Load("S", [&](Scene& s) {
    SceneObject& car = s.CreateObject("car");
    car.node().SetPosition({10, 0, 0});
    car.node().SetLocalScale({2, 2, 2});
    SceneObject& body = s.CreateObject("body", &car.node());
    body.node().SetLocalPosition({0, 1, 0});
    body.node().SetLocalEulerAngles({0, 90, 0});
    r = &body.AddComponent<MeshRenderer>(MeshBuilder::Box({4, 1, 2}));
  });
  Bounds b = r->bounds();
  ExpectNear(b.center, {10, 2, 0});
  // Half sizes of (2, 0.5, 1) become (1, 0.5, 2) after the yaw and (2, 1, 4) after scaling. The
  // parent's scale also doubles the child's offset, which puts the centre at y = 2.
  ExpectNear(b.extents, {2, 1, 4});  // the yaw swaps x and z, the parent doubles
  // A renderer without a mesh must still answer, with bounds of no size.
  r->SetMesh(nullptr);
  EXPECT_EQ(r->bounds().extents, Vector3::zero());
}

}  // namespace
}  // namespace pc
