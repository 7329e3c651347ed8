/*
 * Plays the driving scene frame by frame and checks how the player car comes back from the water:
 * which respawn point is picked, and the timed run of fade, move, reset and fade back. Each test
 * calls Start() first, since gm is null until then, and then places the car by hand. The respawn
 * is set off by DroppedIntoWater(), or by the car being put in the water. Its progress is read
 * from the controller's respawingOnce flag, the black screen, the camera and the engine, with
 * times in game seconds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GamePlayFixture.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/DeformableBody.h"
#include "scene/GameManager.h"

namespace pc {
namespace {

using test::GamePlayFixture;

class RespawnTest : public GamePlayFixture {
 protected:
  // Replaces the scene's respawn points with these.
  void UsePoints(const std::vector<Vector3>& points) {
    // Points are appended in list order, so index i means the same point here, in the controller's
    // list and in Dist. Objects from an earlier call stay in the scene under the same names, so
    // reach points through the list, not by name.
    gm->Respawn_Objects.clear();
    for (size_t i = 0; i < points.size(); ++i) {
      SceneObject& p = rt.scene().CreateObject("Point" + std::to_string(i));
      p.node().SetPosition(points[i]);
      gm->Respawn_Objects.emplace_back(p);
    }
  }
  SceneNode& carNode() const { return gm->CurrentPlayerVehicle->node(); }
  // Steps until the car stands 1 m above `point`, i.e. right after the respawn's
  // move and reset, before physics moves it again.
  bool RunUntilPlacedAbove(const Vector3& point, float maxSeconds) {
    // The check runs after every frame, so the one frame in which the car stands exactly there is
    // not skipped. A limit of 1e-4 m leaves no room for a car that has begun to drop.
    return RunUntil(
        [&] {
          return Vector3::Distance(carNode().position(), point + Vector3{0.0f, 1.0f, 0.0f}) < 1e-4f;
        },
        maxSeconds);
  }
};

TEST_F(RespawnTest, TheNearestPointWinsAndTheEarliestOfEqualOnes) {
  struct Case {
    const char* what;
    std::vector<Vector3> points;
    Vector3 car;
    int expected;
  };
  // The last field is the index of the point that must win. In the first case the car at (8, 0, 1)
  // is about 2.2 m from point 1, 49.6 m from point 0 and 48 m from point 2. In the later tie the
  // distances are 9, 3 and 3, so index 1 stays.
  const Case cases[] = {
      {"B nearest", {{0, 0, 50}, {10, 0, 0}, {-40, 0, 0}}, {8, 0, 1}, 1},
      {"A nearest", {{0, 0, 50}, {10, 0, 0}, {-40, 0, 0}}, {1, 0, 45}, 0},
      {"in three dimensions", {{0, 30, 0}, {0, 0, 35}}, {0, 0, 0}, 0},
      {"a tie goes to the earlier point", {{5, 0, 0}, {-5, 0, 0}, {0, 0, 5}}, {0, 0, 0}, 0},
      {"a later tie does not replace the best", {{9, 0, 0}, {3, 0, 0}, {-3, 0, 0}}, {0, 0, 0}, 1},
      {"one point", {{7, 1, 7}}, {100, 0, 100}, 0},
      {"more than six points",
       {{90, 0, 0}, {80, 0, 0}, {70, 0, 0}, {60, 0, 0}, {50, 0, 0}, {40, 0, 0}, {30, 0, 0}, {20, 0, 0}},
       {0, 0, 0},
       7},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UsePoints(c.points);
    carNode().SetPosition(c.car);
    // Called on its own, this puts the car exactly on the point, without the extra metre that
    // RunUntilPlacedAbove() looks for.
    gm->ReSpawn();
    EXPECT_EQ(carNode().position(), c.points[c.expected]);
    // One distance per current point: after a case with three points, the next with two must not
    // keep a third entry.
    ASSERT_EQ(gm->Dist.size(), c.points.size());
    for (size_t i = 0; i < c.points.size(); ++i)
      EXPECT_FLOAT_EQ(gm->Dist[i], Vector3::Distance(c.car, c.points[i])) << i;
  }
}

TEST_F(RespawnTest, AFallIntoWaterFadesOutRespawnsUprightAndFadesBackIn) {
  Start();
  rt.Frames(20);
  const Vector3 water = Object("Water").node().position();
  // Held in the air above the water, wherever the scene's water lies.
  const Vector3 a = water + Vector3{-30, 10, -40}, b = water + Vector3{30, 10, -40},
                c = water + Vector3{0, 10, -330};
  // The car goes in at (25, 0, -5) from the water's centre, about 37 m from b, 66 m from a and 326
  // m from c, so b must win.
  UsePoints({a, b, c});
  // Held still (kinematic), so the heading it fell with is the one the reset turns.
  car()->body()->SetKinematic(true);
  carNode().SetPositionAndRotation(water + Vector3{25, 0, -5}, Quaternion::Euler(20.0f, 60.0f, 170.0f));
  DeformableBody* body = car()->deformableBody();
  body->Dent(carNode().position() + carNode().forward() * 2.1f, -carNode().forward(), 20.0f);
  // Read back instead of assumed to be 60, because one rotation can be written as more than one
  // set of Euler angles.
  const float heading = carNode().eulerAngles().y;
  const double fell = Time::time();

  // Expected times after the fall: camera and engine off at once, black screen at 2 s, car moved
  // and camera back at 3 s, screen clear and engine on at 4.5 s.
  gm->DroppedIntoWater();
  EXPECT_TRUE(gm->respawingOnce);
  EXPECT_FALSE(camera()->enabled()) << "the view stays where it was";
  EXPECT_FALSE(car()->engineRunning());
  EXPECT_FALSE(gm->blackScreen->showing());

  ASSERT_TRUE(RunUntil([&] { return gm->blackScreen->showing(); }, 3.0f));
  EXPECT_NEAR(Time::time() - fell, 2.0, 0.03);
  EXPECT_FALSE(camera()->enabled());
  const double black = Time::time();

  ASSERT_TRUE(RunUntilPlacedAbove(b, 2.0f));
  EXPECT_NEAR(Time::time() - fell, 3.0, 0.03);
  const Vector3 e = carNode().eulerAngles();
  EXPECT_NEAR(Mathf::DeltaAngle(e.x, 0.0f), 0.0f, 1e-3f);
  EXPECT_NEAR(Mathf::DeltaAngle(e.z, 0.0f), 0.0f, 1e-3f);
  EXPECT_NEAR(Mathf::DeltaAngle(heading + 10.0f, e.y), 0.0f, 1e-3f) << "the heading it had, turned 10°";
  EXPECT_TRUE(camera()->enabled());
  EXPECT_FALSE(car()->engineRunning());
  EXPECT_TRUE(gm->blackScreen->showing());
  const AudioPlayRecord* clickPlay = audio->LastPlayOf("click");
  ASSERT_NE(clickPlay, nullptr);
  EXPECT_EQ(clickPlay->volumeScale, GameManager::kSoftClickVolume);
  EXPECT_GE(clickPlay->time, black) << "the reset's click plays while the screen is black";
  const double clickTime = clickPlay->time;
  rt.Frames(1);
  EXPECT_FALSE(body->deformed());

  ASSERT_TRUE(RunUntil([&] { return !gm->blackScreen->showing(); }, 2.0f));
  EXPECT_NEAR(Time::time() - fell, 4.5, 0.03);
  EXPECT_GT(Time::time(), clickTime);
  EXPECT_TRUE(car()->engineRunning());
  EXPECT_FALSE(gm->respawingOnce);

  // A later fall nearer to A comes out at A.
  carNode().SetPosition(water + Vector3{-20, 0, -5});
  gm->DroppedIntoWater();
  EXPECT_TRUE(RunUntilPlacedAbove(a, 4.0f));
}

// The extra calls come 1 s and 3.5 s into a respawn that lasts 4.5 s, one before the screen turns
// black and one after the move. The first checks fall at 4.7 s. A second run started by either
// call would click later, so five more seconds are played before the clicks are counted again.
TEST_F(RespawnTest, FallingAgainDuringARespawnRunsItOnce) {
  Start();
  rt.Frames(20);
  car()->body()->SetKinematic(true);
  carNode().SetPosition(Object("Water").node().position());
  gm->DroppedIntoWater();
  rt.Seconds(1.0f);
  gm->DroppedIntoWater();
  rt.Seconds(2.5f);
  gm->DroppedIntoWater();
  rt.Seconds(1.2f);
  EXPECT_FALSE(gm->respawingOnce);
  EXPECT_FALSE(gm->blackScreen->showing());
  EXPECT_EQ(CountClicks(GameManager::kSoftClickVolume), 1) << "one reset";
  rt.Seconds(5.0f);
  EXPECT_EQ(CountClicks(GameManager::kSoftClickVolume), 1);
}

TEST_F(RespawnTest, ThePlayerCarEnteringTheWaterStartsTheRespawnAndOtherBodiesDoNot) {
  Start();
  rt.Frames(20);
  const Vector3 water = Object("Water").node().position();

  SceneObject& crate = rt.scene().CreateObject("Crate");
  crate.AddComponent<Rigidbody>();
  crate.AddComponent<BoxCollider>();
  crate.node().SetPosition(water + Vector3{20, 0, 0});
  rt.Frames(5);
  EXPECT_FALSE(gm->respawingOnce);

  // No test code calls DroppedIntoWater() here; the car's place in the water has to be enough.
  carNode().SetPosition(water + Vector3{0, 1, 0});
  ASSERT_TRUE(RunUntil([&] { return gm->respawingOnce; }, 0.5f));
  EXPECT_FALSE(car()->engineRunning());
  EXPECT_FALSE(camera()->enabled());
  ASSERT_TRUE(RunUntil([&] { return !gm->respawingOnce; }, 5.0f));
  EXPECT_GT(Vector3::Distance(carNode().position(), water), 20.0f) << "back on land";
}

TEST_F(RespawnTest, TheKillHeightAndTheWorldsEdgeComeFromTheMapItself) {
  Start();
  const Bounds water = Object("Water").GetComponent<Collider>()->bounds();
  // Just under the deepest static thing of the map, not under some far-off parking spot.
  EXPECT_LT(gm->KillHeight, water.min().y);
  // With a water bottom at -5, for example, the kill height has to lie between -45 and -5.
  EXPECT_GT(gm->KillHeight, water.min().y - 40.0f);
  EXPECT_TRUE(gm->WorldBounds.Contains(water.center));
  for (const Ref<SceneObject>& point : gm->Respawn_Objects)
    EXPECT_TRUE(gm->WorldBounds.Contains(point->node().position())) << point->name();
  EXPECT_TRUE(gm->WorldBounds.Contains(carNode().position()));
  EXPECT_FALSE(gm->respawingOnce);
  rt.Seconds(1.0f);
  EXPECT_FALSE(gm->respawingOnce) << "a car on the road is inside the world";
}

}  // namespace
}  // namespace pc
