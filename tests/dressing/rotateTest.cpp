#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "dressing/rotate.h"
#include "platform/math/Quaternion.h"

namespace pc {
namespace {

// Puts its object back to a fixed pose every Update.
struct Pin : Component {
  Quaternion pose;
  void Update() override { node().SetRotation(pose); }
};

TEST(rotateTest, TurnsAtItsRateAboutItsOwnAxesAfterEveryUpdate) {
  test::HeadlessRuntime rt;
  rotate* beacon = nullptr;
  SceneObject* obj = nullptr;
  rt.Load("S", [&](Scene& s) {
    obj = &s.CreateObject("Beacon");
    obj->node().SetRotation(Quaternion::Euler(0.0f, 0.0f, 90.0f));  // lying on its side
    beacon = &obj->AddComponent<rotate>();
    beacon->axis = {0.0f, 90.0f, 0.0f};
  });
  rt.Frames(50, 0.02f);
  // A quarter turn about its own up axis, which the roll has laid along the world's x.
  const Quaternion expected = Quaternion::Euler(0.0f, 0.0f, 90.0f) * Quaternion::Euler(0.0f, 90.0f, 0.0f);
  EXPECT_LT(Quaternion::Angle(obj->node().rotation(), expected), 0.05f);

  // Whatever the frame's updates set, the spin comes on top of it.
  Pin& pin = obj->AddComponent<Pin>();
  pin.pose = Quaternion::identity();
  rt.Frames(1, 0.02f);
  EXPECT_LT(Quaternion::Angle(obj->node().rotation(), Quaternion::Euler(0.0f, 1.8f, 0.0f)), 0.01f);
}

}  // namespace
}  // namespace pc
