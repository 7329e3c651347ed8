/*
 * Checks how a box-shaped DeformableBody takes dents and gives them up again. The fixture builds
 * one body in a headless scene; each test then hits it through Dent, which takes world points, and
 * reads the result by comparing vertices() with originalVertices() index by index. The two lists
 * must therefore keep the same length and order.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "platform/vehicle/DeformableBody.h"

namespace pc {
namespace {

class DeformableBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.Load("S", [this](Scene& s) {
      SceneObject& o = s.CreateObject("Body");
      // The offset of 10 makes world and local points differ: world (10, 0, 2) is local (0, 0, 2),
      // so a Dent that skipped the conversion would miss the front face.
      o.node().SetPosition({10.0f, 0.0f, 0.0f});
      body = &o.AddComponent<DeformableBody>();
      body->SetBoxMesh({2.0f, 1.0f, 4.0f});
    });
  }
  // Deepest dent of the vertices on the front face (local z = 2).
  float FrontDent() const {
    float deepest = 0.0f;
    for (size_t i = 0; i < body->vertices().size(); ++i)
      if (body->originalVertices()[i].z > 1.99f)
        deepest = std::max(deepest, body->originalVertices()[i].z - body->vertices()[i].z);
    return deepest;
  }
  test::HeadlessRuntime rt;
  DeformableBody* body = nullptr;
};

TEST_F(DeformableBodyTest, BoxMeshIsClosedAndEveryTriangleIndexesAVertex) {
  // 6 faces of 7 x 7 vertices, 6 x 6 quads of two triangles each.
  EXPECT_EQ(body->vertices().size(), 6u * 49u);
  EXPECT_EQ(body->triangles().size(), 6u * 36u * 2u * 3u);
  for (int index : body->triangles()) ASSERT_LT(static_cast<size_t>(index), body->vertices().size());
  EXPECT_FALSE(body->deformed());
}

TEST_F(DeformableBodyTest, DentDepthGrowsWithImpactSpeedUpToTheLimit) {
  struct Case {
    float speed;
    float depth;  // at the vertex under the contact point
  };
  const DeformSettings& s = body->settings();
  const Case cases[] = {
      {1.0f, 0.0f},                      // below the threshold: no mark
      {10.0f, 10.0f * s.depthPerSpeed},  // in proportion
      {20.0f, 20.0f * s.depthPerSpeed},
      {200.0f, s.maxDisplacement},  // capped
  };
  for (const Case& c : cases) {
    // Dents add up, so without this the 20 case would start from the mark the 10 case left.
    body->Restore();
    // World point on the front face's centre, pushed backwards (into the body).
    body->Dent({10.0f, 0.0f, 2.0f}, Vector3::back(), c.speed);
    EXPECT_NEAR(FrontDent(), c.depth, 1e-4f) << "speed " << c.speed;
    EXPECT_EQ(body->deformed(), c.depth > 0.0f) << "speed " << c.speed;
  }
}

TEST_F(DeformableBodyTest, DentStaysNearTheContactAndRepeatedHitsNeverPassTheLimit) {
  for (int i = 0; i < 50; ++i) body->Dent({10.0f, 0.0f, 2.0f}, Vector3::back(), 25.0f);
  EXPECT_NEAR(body->maxDisplacement(), body->settings().maxDisplacement, 1e-4f);
  for (size_t i = 0; i < body->vertices().size(); ++i) {
    // The 4 long side has 7 rows, 4 / 6 = 0.67 apart: rows at 2 and 1.33 may move, those from 0.67
    // back must match bit for bit.
    if (body->originalVertices()[i].z < 1.0f) {
      ASSERT_EQ(body->vertices()[i], body->originalVertices()[i])
          << "vertex " << i << " far from the hit moved";
    }
  }
}

TEST_F(DeformableBodyTest, RestorePutsEveryVertexBackExactly) {
  body->Dent({10.0f, 0.3f, 2.0f}, Vector3::back(), 30.0f);
  body->Dent({11.0f, 0.0f, 0.0f}, Vector3::left(), 30.0f);
  ASSERT_TRUE(body->deformed());
  // Read after both dents, so the later increase can come from Restore alone.
  const uint32_t before = body->version();
  body->Restore();
  EXPECT_FALSE(body->deformed());
  EXPECT_EQ(body->vertices(), body->originalVertices());
  EXPECT_GT(body->version(), before);
}

}  // namespace
}  // namespace pc
