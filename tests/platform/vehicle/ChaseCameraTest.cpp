/*
 * Checks where ChaseCamera places itself relative to a car in its four views, and how it behaves
 * when disabled, retargeted or left without a car. The car is moved directly through its node, so
 * no physics affects the result, and the camera reacts when frames run. Following is gradual, so
 * those tests allow it time and a loose tolerance, while changes of mode or target are checked
 * tightly and almost at once.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "HeadlessRuntime.h"
#include "platform/math/Mathf.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/ChaseCamera.h"

namespace pc {
namespace {

// A car controller on a body-less object, moved by hand: the camera only
// follows the car's node.
class ChaseCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.Load("S", [this](Scene& s) {
      car = &s.CreateObject("Car").AddComponent<CarController>();
      cameraObject = &s.CreateObject("MainCamera");
      camera = &cameraObject->AddComponent<ChaseCamera>();
    });
    // Done after Load, once both objects exist; the tests start with the camera already bound to
    // this car.
    camera->SetTarget(*car);
  }
  // Moves the car along its heading at `speed` m/s for `frames` frames.
  void Drive(float speed, int frames) {
    // The car moves before each frame, so the camera sees a new position every time, as it would
    // with a driven car.
    for (int i = 0; i < frames; ++i) {
      car->node().SetPosition(car->node().position() +
                              car->node().forward() * (speed * test::HeadlessRuntime::kDt));
      rt.Frames(1);
    }
  }
  Vector3 CameraPos() const { return camera->node().position(); }
  Vector3 CarPos() const { return car->node().position(); }

  test::HeadlessRuntime rt;
  CarController* car = nullptr;
  SceneObject* cameraObject = nullptr;
  ChaseCamera* camera = nullptr;
};

TEST_F(ChaseCameraTest, ThirdPersonStaysBehindTheCarAtItsDistanceAndHeightAndLooksAtIt) {
  car->node().SetRotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));  // heading +x
  // Long enough for the camera to swing from its starting side to behind the new heading while the
  // car keeps moving.
  Drive(20.0f, 150);
  const Vector3 offset = CameraPos() - CarPos();
  // Distance is measured on the ground plane only; height is checked separately.
  EXPECT_NEAR(std::hypot(offset.x, offset.z), camera->distance(), 0.05f);
  EXPECT_NEAR(offset.y, camera->height(), 0.05f);
  EXPECT_LT(offset.x, -camera->distance() + 0.1f) << "camera is not behind the car";
  const Vector3 toCar = (CarPos() - CameraPos()).normalized();
  // A dot product of 0.98 allows about 11 degrees between the view and the line to the car.
  EXPECT_GT(Vector3::Dot(camera->node().forward(), toCar), 0.98f);
}

TEST_F(ChaseCameraTest, ThirdPersonSwingsRoundAfterTheCarTurnsAndFollowsANewHeight) {
  // Facing -z, the car has its rear on the +z side, while the camera still stands on the -z side
  // from before.
  car->node().SetRotation(Quaternion::Euler(0.0f, 180.0f, 0.0f));
  car->node().SetPosition({0.0f, 4.0f, 0.0f});
  rt.Frames(1);
  // One frame is too short to come round, so the offset is still negative; after three seconds it
  // has settled at plus the full distance.
  EXPECT_LT(CameraPos().z - CarPos().z, 0.0f) << "the camera turned at once instead of swinging round";
  rt.Seconds(3.0f);
  const Vector3 settled = CameraPos() - CarPos();
  EXPECT_NEAR(settled.z, camera->distance(), 0.05f);
  EXPECT_NEAR(settled.y, camera->height(), 0.05f);
}

TEST_F(ChaseCameraTest, NegativeHeightPutsTheCameraBelowTheCar) {
  camera->SetHeight(-1.7f);
  rt.Seconds(2.0f);
  EXPECT_NEAR(CameraPos().y - CarPos().y, -1.7f, 0.05f);
}

TEST_F(ChaseCameraTest, NextCameraModeCyclesThroughFourViewsAndBack) {
  // A position away from the origin and a turned heading keep the checks from passing by accident
  // with unrotated or world-space offsets.
  car->node().SetPositionAndRotation({5.0f, 0.5f, 5.0f}, Quaternion::Euler(0.0f, 30.0f, 0.0f));
  const ChaseCameraSettings& s = camera->settings();
  // Starts after ThirdPerson, the initial view, and ends on it, which shows the cycle closing.
  const CameraMode order[] = {CameraMode::Hood, CameraMode::TopDown, CameraMode::Orbit,
                              CameraMode::ThirdPerson};
  for (CameraMode expected : order) {
    camera->NextCameraMode();
    ASSERT_EQ(camera->mode(), expected);
    // One frame has to be enough for the tight tolerances below, so a new mode takes its place
    // directly and does not ease in.
    rt.Frames(1);
    const Vector3 offset = CameraPos() - CarPos();
    switch (expected) {
      case CameraMode::Hood:
        // The hood offset is in the car's own space, so it is transformed by the car's pose before
        // comparing.
        EXPECT_LT(Vector3::Distance(CameraPos(), car->node().TransformPoint(s.hoodOffset)), 1e-3f);
        EXPECT_GT(Vector3::Dot(camera->node().forward(), car->node().forward()), 0.999f);
        break;
      case CameraMode::TopDown:
        EXPECT_NEAR(offset.y, s.topDownHeight, 1e-3f);
        EXPECT_NEAR(std::hypot(offset.x, offset.z), 0.0f, 1e-3f);
        EXPECT_GT(Vector3::Dot(camera->node().forward(), Vector3::down()), 0.999f);
        break;
      case CameraMode::Orbit:
        EXPECT_NEAR(std::hypot(offset.x, offset.z), s.orbitDistance, 1e-3f);
        EXPECT_NEAR(offset.y, s.orbitHeight, 1e-3f);
        break;
      case CameraMode::ThirdPerson:
        EXPECT_NEAR(std::hypot(offset.x, offset.z), s.distance, 1e-3f);
        break;
    }
  }
}

TEST_F(ChaseCameraTest, OrbitCirclesTheStandingCar) {
  camera->SetMode(CameraMode::Orbit);
  rt.Frames(1);
  const Vector3 before = CameraPos() - CarPos();
  rt.Seconds(2.0f);
  const Vector3 after = CameraPos() - CarPos();
  // Both offsets are flattened to the ground so that height doesn't affect the angle, which should
  // be the orbit speed in degrees per second times two seconds.
  const float turned = Vector3::SignedAngle({before.x, 0, before.z}, {after.x, 0, after.z}, Vector3::up());
  EXPECT_NEAR(turned, camera->settings().orbitSpeed * 2.0f, 1.0f);
}

TEST_F(ChaseCameraTest, DisabledCameraFreezesItsViewAndFollowsAgainWhenEnabled) {
  rt.Frames(1);
  camera->SetEnabled(false);
  // Taken after disabling; the car then drives away, and the position must stay exactly equal.
  const Vector3 frozen = CameraPos();
  Drive(20.0f, 50);
  EXPECT_EQ(CameraPos(), frozen);
  camera->SetEnabled(true);
  Drive(20.0f, 100);
  // Distance and height are the two legs of a right triangle, so the straight line to the car is
  // their hypotenuse.
  EXPECT_NEAR(Vector3::Distance(CameraPos(), CarPos()), std::hypot(camera->distance(), camera->height()),
              0.1f);
}

TEST_F(ChaseCameraTest, BindingANewCarMovesTheViewToItAndADestroyedCarLeavesItStill) {
  CarController& other = rt.scene().CreateObject("Other").AddComponent<CarController>();
  other.node().SetPosition({100.0f, 0.0f, 0.0f});
  camera->SetTarget(other);
  EXPECT_EQ(camera->target(), &other);
  // No frame has run since SetTarget, so binding a car must move the camera at once.
  EXPECT_NEAR(Vector3::Distance(CameraPos(), other.node().position()),
              std::hypot(camera->distance(), camera->height()), 1e-3f);
  Destroy(other.owner());
  // Frames run with the target gone, which the camera must survive before it reports null.
  rt.Frames(2);
  EXPECT_EQ(camera->target(), nullptr);
}

}  // namespace
}  // namespace pc
