/*
 * Builds the objects the traffic tests put in their scenes: a complete car, and plain boxes.
 * BuildTrafficCar is the builder behind TrafficCarTemplate, so it runs on an empty root when that
 * template is instantiated. TrafficVehicleWorld::AddCar then looks the parts up by name, so a
 * renamed child must be renamed there too. AddBox gives a collider without a Rigidbody, which
 * FlatGround uses as it is and AddBody turns into a moving body.
 */
#include "TrafficVehicleWorld.h"

#include "platform/physics/Collider.h"

namespace pc::test {

// The car starts kinematic and without gravity, the state of a vehicle on its rails.
void BuildTrafficCar(SceneObject& root) {
  Scene& s = *root.scene();
  root.SetLayer(std::string_view("AI"));
  Rigidbody& body = root.AddComponent<Rigidbody>();
  body.SetMass(1000.0f);
  body.SetKinematic(true);
  body.SetUseGravity(false);

  // First child: the body collider (the traffic manager's ColliderObj). The
  // root sits on the road, as the manager places it.
  SceneObject& shell = s.CreateObject("Body", &root.node());
  shell.SetLayer(std::string_view("AI"));
  shell.node().SetLocalPosition({0.0f, 0.7f, 0.0f});
  shell.AddComponent<BoxCollider>().SetSize({1.8f, 1.0f, 4.2f});

  // Both light models stay present and differ only in height: the one in use sits at
  // kHazardLightPos, the other 10 km below.
  SceneObject& off = s.CreateObject("HazardsOff", &root.node());
  off.node().SetLocalPosition(kHazardLightPos);
  SceneObject& on = s.CreateObject("HazardsOn", &root.node());
  on.node().SetLocalPosition({0.0f, -10000.0f, 0.0f});

  // The handler has to exist before the look and the wheels, which are stored in it.
  AICarHandler& handler = root.AddComponent<AICarHandler>();
  AddCarBodyLook(shell, handler);
  const struct {
    const char* name;
    float x, z;
  } mounts[] = {{"WheelFL", -0.78f, 1.35f},
                {"WheelFR", 0.78f, 1.35f},
                {"WheelRL", -0.78f, -1.35f},
                {"WheelRR", 0.78f, -1.35f}};
  for (const auto& m : mounts) {
    SceneObject& w = s.CreateObject(m.name, &root.node());
    w.SetLayer(std::string_view("Wheel"));
    // With the root on the road, the wheel's lowest reach is 0.45 - 0.34 - 0.2 = -0.09 m, so it
    // meets the ground before its suspension is fully extended.
    w.node().SetLocalPosition({m.x, 0.45f, m.z});
    WheelCollider& wheel = w.AddComponent<WheelCollider>();
    wheel.SetRadius(0.34f);
    wheel.SetSuspensionDistance(0.2f);
    wheel.SetForceAppPointDistance(0.34f);
    // AddCar finds this by path, such as "WheelFL/WheelFLModel".
    SceneObject& model = s.CreateObject(std::string(m.name) + "Model", &w.node());
    (m.z > 0 ? handler.Config.FrontWheels : handler.Config.RearWheels).push_back(Ref<WheelCollider>(wheel));
    handler.Config.WheelTransforms.push_back(Ref<SceneObject>(model));
  }
  handler.Config.ForwardStiffness = 1.0f;
  handler.Config.SidewaysStiffness = 1.0f;
  handler.Config.CenterOfMass = {0.0f, -0.3f, 0.0f};
  handler.BurningAudioSource = TrafficEffects::AddBurningSound(root);

  VehicleRefData& ref = root.AddComponent<VehicleRefData>();
  ref.HazardLightsOff = off;
  ref.HazardLightsOn = on;
  root.AddComponent<AudioSource>().playOnAwake = false;  // the horn
}

SceneObject& AddBox(Scene& s, const char* name, const char* layer, const Vector3& centre,
                    const Vector3& size) {
  SceneObject& box = s.CreateObject(name);
  box.SetLayer(std::string_view(layer));
  box.node().SetPosition(centre);
  box.AddComponent<BoxCollider>().SetSize(size);
  return box;
}

Rigidbody& TrafficVehicleWorld::AddBody(const char* name, const char* layer, const Vector3& position) {
  SceneObject& obj = AddBox(rt.scene(), name, layer, position, {1.8f, 1.2f, 4.0f});
  Rigidbody& body = obj.AddComponent<Rigidbody>();
  body.SetMass(1200.0f);
  return body;
}

void FlatGround(Scene& s) {
  AddBox(s, "Ground", "Road", {0.0f, -0.5f, 0.0f}, {1000.0f, 1.0f, 1000.0f});
}

}  // namespace pc::test
