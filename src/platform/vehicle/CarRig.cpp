/*
 * Assembles a complete car on the given root in one pass. The rigid body goes on the root, the
 * body box and the four wheels become its children, and the controller comes last, once the wheels
 * it is handed exist. Every dimension comes from the settings.
 */
#include "platform/vehicle/CarRig.h"

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/DeformableBody.h"

namespace pc {

CarController& CarRig::Build(SceneObject& root, const CarRigSettings& s) {
  root.SetLayer(std::string_view(s.bodyLayer));
  Rigidbody& body = root.AddComponent<Rigidbody>();
  body.SetMass(s.mass);
  body.SetAngularDrag(0.05f);
  body.SetDrag(0.0f);

  SceneObject& shell = root.scene()->CreateObject("Body", &root.node());
  shell.SetLayer(std::string_view(s.bodyLayer));
  BoxCollider& box = shell.AddComponent<BoxCollider>();
  box.SetSize(s.bodySize);
  if (s.deformable) shell.AddComponent<DeformableBody>().SetBoxMesh(s.bodySize);

  // Local mounts with x to the right and z forward; the defaults put WheelFL at (-0.78, -0.25,
  // 1.35). The rows follow SetWheels' parameter order, because wheels[] is filled by row and
  // passed on by index; swapping two rows would give those wheels each other's role.
  const struct {
    const char* name;
    float x, z;
  } mounts[] = {{"WheelFL", -s.halfTrack, s.halfWheelbase},
                {"WheelFR", s.halfTrack, s.halfWheelbase},
                {"WheelRL", -s.halfTrack, -s.halfWheelbase},
                {"WheelRR", s.halfTrack, -s.halfWheelbase}};
  WheelCollider* wheels[4] = {};
  for (int i = 0; i < 4; ++i) {
    SceneObject& w = root.scene()->CreateObject(mounts[i].name, &root.node());
    w.SetLayer(std::string_view(s.wheelLayer));
    w.node().SetLocalPosition({mounts[i].x, s.mountHeight, mounts[i].z});
    WheelCollider& wheel = w.AddComponent<WheelCollider>();
    wheel.SetRadius(s.wheelRadius);
    wheel.SetMass(s.wheelMass);
    wheel.SetSuspensionDistance(s.suspensionDistance);
    wheel.SetForceAppPointDistance(s.forceAppPointDistance);
    // This is a local copy, so the edits reach the wheel only through SetSuspensionSpring below.
    JointSpring spring = wheel.suspensionSpring();
    spring.spring = s.spring;
    spring.damper = s.damper;
    spring.targetPosition = 0.5f;
    wheel.SetSuspensionSpring(spring);
    wheels[i] = &wheel;
  }

  CarController& car = root.AddComponent<CarController>();
  car.SetWheels(wheels[0], wheels[1], wheels[2], wheels[3]);
  return car;
}

}  // namespace pc
