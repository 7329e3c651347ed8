/*
 * Makes a car's four wheel colliders as direct children of its root, giving each the same settings
 * so that they differ only in name and mount position.
 */
#include "content/WheelRig.h"

#include <string_view>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"

namespace pc {

std::array<WheelCollider*, 4> WheelRig::Build(SceneObject& root, const WheelRigSettings& s,
                                              const OnWheel& onWheel) {
  std::array<WheelCollider*, 4> wheels{};
  for (int i = 0; i < 4; ++i) {
    SceneObject& mount = root.scene()->CreateObject(kNames[i], &root.node());
    mount.SetLayer(std::string_view(s.layer));
    mount.node().SetLocalPosition(s.mounts[i]);
    WheelCollider& wheel = mount.AddComponent<WheelCollider>();
    wheel.SetRadius(s.radius);
    wheel.SetMass(s.mass);
    wheel.SetSuspensionDistance(s.suspensionDistance);
    wheel.SetForceAppPointDistance(s.forceAppPointDistance);
    wheel.SetSuspensionSpring(s.spring);
    wheel.SetForwardFriction(s.forwardFriction);
    wheel.SetSidewaysFriction(s.sidewaysFriction);
    wheels[i] = &wheel;
    // Runs once the collider is set up, so the callback can rely on its final settings. The test
    // matters because calling an empty std::function throws.
    if (onWheel) onWheel(i, mount, wheel);
  }
  return wheels;
}

}  // namespace pc
