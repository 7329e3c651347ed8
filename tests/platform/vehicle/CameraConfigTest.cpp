/*
 * Checks that CameraConfig only stores distance and height until SetCameraSettings copies them to
 * the ChaseCamera on the object it is given.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "platform/vehicle/CameraConfig.h"
#include "platform/vehicle/ChaseCamera.h"

namespace pc {
namespace {

TEST(CameraConfigTest, SetCameraSettingsCopiesDistanceAndHeightIntoTheThirdPersonView) {
  test::HeadlessRuntime rt;
  CameraConfig* config = nullptr;
  ChaseCamera* camera = nullptr;
  SceneObject* plain = nullptr;
  SceneObject* cameraObject = nullptr;
  rt.Load("S", [&](Scene& s) {
    config = &s.CreateObject("Car").AddComponent<CameraConfig>();
    cameraObject = &s.CreateObject("MainCamera");
    camera = &cameraObject->AddComponent<ChaseCamera>();
    plain = &s.CreateObject("NoCamera");
  });
  config->SetDistance(9.0f);
  config->SetHeight(3.0f);
  // Both calls without a usable camera must be harmless and must not reach the real camera in the
  // same scene.
  config->SetCameraSettings(*plain);  // no chase camera there: nothing happens
  config->SetCameraSettings(nullptr);
  // Still the camera's own starting distance, although the config already holds 9.
  EXPECT_FLOAT_EQ(camera->distance(), 6.0f);
  config->SetCameraSettings(*cameraObject);
  EXPECT_FLOAT_EQ(camera->distance(), 9.0f);
  EXPECT_FLOAT_EQ(camera->height(), 3.0f);
}

}  // namespace
}  // namespace pc
