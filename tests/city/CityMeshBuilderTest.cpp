/*
 * Checks the triangles that CityMeshBuilder makes from a hand-built road, the small map and a
 * ramp. Index counts show that the pieces are there, and FaceNormal works out a triangle's
 * direction from its winding, so a flipped face fails even where the stored normals are right. The
 * shapes are small enough for the expected counts to be worked out by hand.
 */
#include <gtest/gtest.h>

#include "SmallCityMap.h"
#include "city/CityMeshBuilder.h"

namespace pc {
namespace {

// t is the position of the triangle's first index, so callers step it by 3. The order of the
// corners decides the sign of the result.
Vector3 FaceNormal(const std::vector<Vector3>& v, const std::vector<uint32_t>& idx, size_t t) {
  const Vector3& a = v[idx[t]];
  const Vector3& b = v[idx[t + 1]];
  const Vector3& c = v[idx[t + 2]];
  return Vector3::Cross(b - a, c - a).normalized();
}

TEST(CityMeshBuilderTest, ARoadIsItsSurfaceFacingUpAndItsDashesAsASecondSubmesh) {
  CitySurface road;
  road.strips.push_back({{{-4, 0, 0}, {-4, 0, 10}, {-4, 0, 20}}, {{4, 0, 0}, {4, 0, 10}, {4, 0, 20}}});
  road.polygons.push_back({{0, 0, 30}, {{-4, 0, 25}, {-4, 0, 35}, {4, 0, 35}, {4, 0, 25}}});
  road.markings.push_back({{{0, 0, 0}, {0, 0, 20}}, 0.2f, 3.0f, 6.0f});  // dashes at 0-3, 9-12, 18-20
  road.markings.push_back({{{3.8f, 0, 0}, {3.8f, 0, 10}, {3.8f, 0, 20}}, 0.2f, 0.0f, 0.0f});  // solid
  MeshData mesh = CityMeshBuilder::SurfaceMesh(road);
  ASSERT_EQ(mesh.submeshes.size(), 2u);
  // The strip's two quads give 4 triangles and the polygon gives one for each of its 4 edges: 3 *
  // 8 = 24 indices.
  EXPECT_EQ(mesh.submeshes[0].indexCount, 3u * (4 + 4));
  EXPECT_EQ(mesh.submeshes[1].indexStart, mesh.submeshes[0].indexCount);
  // Three dashes and the solid line's two segments make 5 quads of 2 triangles, 30 indices.
  EXPECT_EQ(mesh.submeshes[1].indexCount, 3u * 2 * (3 + 2));
  EXPECT_EQ(mesh.normals.size(), mesh.vertices.size());
  EXPECT_EQ(mesh.uvs.size(), mesh.vertices.size());
  for (size_t t = 0; t < mesh.indices.size(); t += 3)
    EXPECT_GT(FaceNormal(mesh.vertices, mesh.indices, t).y, 0.99f) << t;
  for (const auto& n : mesh.normals) EXPECT_GT(n.y, 0.99f);
  for (uint32_t i = mesh.submeshes[1].indexStart; i < mesh.indices.size(); ++i)
    EXPECT_FLOAT_EQ(mesh.vertices[mesh.indices[i]].y, CityMeshBuilder::kMarkingLift);

  std::vector<Vector3> vertices;
  std::vector<int> triangles;
  CityMeshBuilder::SurfaceTriangles(road, vertices, triangles);
  EXPECT_EQ(triangles.size(), mesh.submeshes[0].indexCount);  // colliders leave out the paint
}

TEST(CityMeshBuilderTest, TheDrivableGeometryHoldsOnlyDrivableSurfaces) {
  CityMap map = test::SmallCityMap();
  NavMeshGeometry geometry = CityMeshBuilder::DrivableGeometry(map);
  EXPECT_EQ(geometry.triangles.size(), 6u);  // the road's one quad, not the pavement
  for (int i : geometry.triangles) EXPECT_LT(static_cast<size_t>(i), geometry.vertices.size());
  for (const auto& v : geometry.vertices) EXPECT_EQ(v.y, 0.0f);
}

TEST(CityMeshBuilderTest, ARampIsAClosedWedgeWhoseFacesPointOutwards) {
  CityRamp ramp{"Ramp", {}, 0.0f, 10.0f, 4.0f, 2.0f};
  MeshData mesh = CityMeshBuilder::RampMesh(ramp);
  EXPECT_EQ(mesh.indices.size(), 3u * 8);
  // At z 7 the slope is 2 * 7 / 10 = 1.4 high, so this point lies within the wedge. The wedge is
  // convex, so a face points outwards when its normal points away from here.
  const Vector3 inside{0, 0.5f, 7};
  float slopeUp = 0;
  for (size_t t = 0; t < mesh.indices.size(); t += 3) {
    Vector3 n = FaceNormal(mesh.vertices, mesh.indices, t);
    Vector3 centroid = (mesh.vertices[mesh.indices[t]] + mesh.vertices[mesh.indices[t + 1]] +
                        mesh.vertices[mesh.indices[t + 2]]) /
                       3.0f;
    EXPECT_GT(Vector3::Dot(n, centroid - inside), 0.0f) << t;
    EXPECT_EQ(mesh.normals[mesh.indices[t]], n);
    // Relies on the slope being built first; its normal has y = 10 / sqrt(104), about 0.98.
    if (t == 0) slopeUp = n.y;
  }
  EXPECT_GT(slopeUp, 0.9f);  // the slope faces up and towards the car coming at it
  for (const auto& v : mesh.vertices) {
    EXPECT_LE(std::fabs(v.x), 2.0f);
    EXPECT_GE(v.z, 0.0f);
    EXPECT_LE(v.y, 2.0f);
  }
}

}  // namespace
}  // namespace pc
