#include "content/TrafficTemplates.h"

#include <memory>
#include <string>

#include "content/TrafficEffects.h"
#include "dressing/policeSirens.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/ProceduralClips.h"
#include "platform/core/Layers.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Material.h"
#include "platform/render/MeshBuilder.h"
#include "platform/render/MeshRenderer.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/VehicleRefData.h"
#include "traffic_vehicle/AICarHandler.h"

namespace pc {

namespace {

// One kind of traffic vehicle. Metres, kilograms; the origin is on the road,
// midway between the axles.
struct VehicleKind {
  const char* name;
  // Full size of the body box, and how high its underside rides.
  Vector3 body;
  float clearance;
  // The cabin (or cargo box) on top of the body: size and centre along z.
  Vector3 top;
  float topZ;
  float mass;
  float wheelRadius;
  float halfTrack;
  // Axles along z.
  float frontAxle;
  float rearAxle;
  Color paint;
  Color topColor;
  // [Units: mph] Top speed when it drives itself.
  float maxSpeed;
};

const VehicleKind kKinds[TrafficTemplates::kKindCount] = {
    {"SmallCar", {1.6f, 0.7f, 3.6f}, 0.3f, {1.4f, 0.6f, 1.8f}, -0.2f, 900.0f, 0.30f, 0.68f, 1.15f, -1.15f,
     {0.95f, 0.78f, 0.15f}, {0.18f, 0.22f, 0.28f}, 70.0f},
    {"Sedan", {1.8f, 0.75f, 4.6f}, 0.3f, {1.6f, 0.6f, 2.4f}, -0.3f, 1350.0f, 0.33f, 0.78f, 1.4f, -1.4f,
     {0.16f, 0.32f, 0.72f}, {0.15f, 0.18f, 0.24f}, 80.0f},
    {"Van", {2.0f, 1.1f, 5.0f}, 0.35f, {1.9f, 1.0f, 3.8f}, -0.5f, 2300.0f, 0.36f, 0.86f, 1.7f, -1.6f,
     {0.92f, 0.92f, 0.9f}, {0.75f, 0.76f, 0.78f}, 70.0f},
    {"Lorry", {2.5f, 1.2f, 8.5f}, 0.5f, {2.45f, 2.2f, 6.0f}, -1.1f, 7500.0f, 0.50f, 1.05f, 3.0f, -2.8f,
     {0.75f, 0.12f, 0.1f}, {0.55f, 0.55f, 0.52f}, 55.0f},
    {"Bus", {2.55f, 2.0f, 12.0f}, 0.4f, {2.5f, 1.0f, 11.6f}, 0.0f, 11000.0f, 0.50f, 1.05f, 4.2f, -3.4f,
     {0.12f, 0.55f, 0.3f}, {0.1f, 0.14f, 0.18f}, 50.0f},
};

constexpr Color kTyre{0.08f, 0.08f, 0.09f};
constexpr Color kHazardOff{0.45f, 0.28f, 0.05f};
constexpr Color kHazardOn{1.0f, 0.6f, 0.05f};
// [Units: m] Wheel suspension travel and tyre width.
constexpr float kSuspension = 0.2f;
constexpr float kTyreWidth = 0.28f;
// Where the lit hazard model waits while the lights are off (the handler moves it).
const Vector3 kOutOfSight{0.0f, -10000.0f, 0.0f};

std::shared_ptr<Material> Paint(const std::string& name, Color color) {
  return std::make_shared<Material>(name, color);
}

// The look of one kind, shared by all its vehicles.
struct KindLook {
  std::shared_ptr<Mesh> body;
  std::shared_ptr<Mesh> top;
  std::shared_ptr<Mesh> tyre;
  std::shared_ptr<Mesh> lamp;
  std::shared_ptr<Material> paint;
  std::shared_ptr<Material> topPaint;
  std::shared_ptr<Material> tyrePaint;
  std::shared_ptr<Material> lampOff;
  std::shared_ptr<Material> lampOn;
};

KindLook MakeLook(const VehicleKind& k) {
  KindLook look;
  look.body = MeshBuilder::Box(k.body);
  look.top = MeshBuilder::Box(k.top);
  look.tyre = MeshBuilder::Cylinder(k.wheelRadius, kTyreWidth, 16, Axis::X);
  look.lamp = MeshBuilder::Box({0.18f, 0.1f, 0.06f});
  look.paint = Paint(std::string(k.name) + "Paint", k.paint);
  look.topPaint = Paint(std::string(k.name) + "Cabin", k.topColor);
  look.tyrePaint = Paint("Tyre", kTyre);
  look.lampOff = Paint("HazardOff", kHazardOff);
  look.lampOn = Paint("HazardOn", kHazardOn);
  look.lampOn->emissionColor = kHazardOn;
  return look;
}

// Four lamps at the body's corners, under one object.
SceneObject& HazardLights(Scene& scene, SceneNode& parent, const char* name, const VehicleKind& k,
                          const KindLook& look, const std::shared_ptr<Material>& lamp) {
  SceneObject& lights = scene.CreateObject(name, &parent);
  const float x = k.body.x * 0.5f - 0.15f;
  const float y = k.clearance + k.body.y * 0.75f;
  const float z = k.body.z * 0.5f + 0.03f;
  const Vector3 corners[4] = {{-x, y, z}, {x, y, z}, {-x, y, -z}, {x, y, -z}};
  for (int i = 0; i < 4; ++i) {
    SceneObject& lampObj = scene.CreateObject("Lamp" + std::to_string(i), &lights.node());
    lampObj.node().SetLocalPosition(corners[i]);
    lampObj.AddComponent<MeshRenderer>(look.lamp, lamp);
  }
  return lights;
}

void BuildVehicle(SceneObject& root, const VehicleKind& k, const KindLook& look) {
  Scene& scene = *root.scene();
  root.SetLayer(std::string_view("AI"));
  Rigidbody& body = root.AddComponent<Rigidbody>();
  body.SetMass(k.mass);
  body.SetKinematic(true);
  body.SetUseGravity(false);

  // First child: the body with its collider (VehicleRefData's ColliderObj).
  SceneObject& shell = scene.CreateObject("Body", &root.node());
  shell.SetLayer(std::string_view("AI"));
  shell.node().SetLocalPosition({0.0f, k.clearance + k.body.y * 0.5f, 0.0f});
  BoxCollider& box = shell.AddComponent<BoxCollider>();
  box.SetSize(k.body + Vector3{0.0f, k.top.y, 0.0f});
  box.SetCenter({0.0f, k.top.y * 0.5f, 0.0f});
  MeshRenderer& paint = shell.AddComponent<MeshRenderer>(look.body, look.paint);
  SceneObject& top = scene.CreateObject("Cabin", &shell.node());
  top.node().SetLocalPosition({0.0f, (k.body.y + k.top.y) * 0.5f, k.topZ});
  top.AddComponent<MeshRenderer>(look.top, look.topPaint);

  AICarHandler& handler = root.AddComponent<AICarHandler>();
  handler.VehicleBodyRenderer = paint;
  VehicleRefData& ref = root.AddComponent<VehicleRefData>();

  const struct {
    const char* name;
    float x;
    bool front;
  } mounts[] = {{"WheelFL", -1.0f, true}, {"WheelFR", 1.0f, true}, {"WheelRL", -1.0f, false}, {"WheelRR", 1.0f, false}};
  for (const auto& m : mounts) {
    SceneObject& mount = scene.CreateObject(m.name, &root.node());
    mount.SetLayer(std::string_view("Wheel"));
    // The top of the suspension, so the tyre rests on the road at half travel.
    mount.node().SetLocalPosition(
        {m.x * k.halfTrack, k.wheelRadius + kSuspension * 0.5f, m.front ? k.frontAxle : k.rearAxle});
    WheelCollider& wheel = mount.AddComponent<WheelCollider>();
    wheel.SetRadius(k.wheelRadius);
    wheel.SetMass(k.mass / 40.0f);
    wheel.SetSuspensionDistance(kSuspension);
    wheel.SetForceAppPointDistance(k.wheelRadius);
    JointSpring spring = wheel.suspensionSpring();
    spring.spring = k.mass * 30.0f;
    spring.damper = k.mass * 3.5f;
    wheel.SetSuspensionSpring(spring);

    SceneObject& tyre = scene.CreateObject(std::string(m.name) + "Model", &mount.node());
    tyre.node().SetLocalPosition({0.0f, -kSuspension * 0.5f, 0.0f});
    tyre.AddComponent<MeshRenderer>(look.tyre, look.tyrePaint);
    ref.Wheels.emplace_back(tyre);
    (m.front ? handler.Config.FrontWheels : handler.Config.RearWheels).emplace_back(wheel);
    handler.Config.WheelTransforms.emplace_back(tyre);
  }

  ref.HazardLightsOff = HazardLights(scene, root.node(), "HazardsOff", k, look, look.lampOff);
  SceneObject& lit = HazardLights(scene, root.node(), "HazardsOn", k, look, look.lampOn);
  lit.node().SetLocalPosition(kOutOfSight);
  ref.HazardLightsOn = lit;

  // The root's own audio source is the horn.
  AudioSource& horn = root.AddComponent<AudioSource>(ProceduralClips::Get(ProceduralClip::Horn));
  horn.playOnAwake = false;
  horn.spatialBlend = 1.0f;
  handler.BurningAudioSource = TrafficEffects::AddBurningSound(root);

  handler.Config.ForwardStiffness = 1.0f;
  handler.Config.SidewaysStiffness = 1.0f;
  handler.Config.CenterOfMass = {0.0f, -0.2f * k.body.y, 0.0f};
  handler.Config.MaxSpeed = k.maxSpeed;
  handler.Config.ForceAmount = 5500.0f * k.mass / 1300.0f;
}

}  // namespace

Template TrafficTemplates::Make(Kind kind) {
  const VehicleKind& k = kKinds[static_cast<int>(kind)];
  auto look = std::make_shared<KindLook>(MakeLook(k));
  return Template(k.name, [&k, look](SceneObject& root) { BuildVehicle(root, k, *look); });
}

std::vector<Template> TrafficTemplates::Templates() {
  std::vector<Template> out;
  out.reserve(kKindCount);
  for (int i = 0; i < kKindCount; ++i) out.push_back(Make(static_cast<Kind>(i)));
  return out;
}

void TrafficTemplates::ApplyTo(TrafficLaneManager& manager) {
  manager.CarTemplates.clear();
  for (Template& t : Templates()) {
    VehicleTrafficData entry;
    entry.VehicleTemplate = std::move(t);
    manager.CarTemplates.push_back(std::move(entry));
  }
  manager.RoadLayer = Layers::GetMask({"Road"});
  manager.PlayerLayer = Layers::GetMask({"Player"});
  manager.AILayer = Layers::GetMask({"AI"});
  manager.ObstacleLayer = Layers::GetMask({"Obstacle", "Buildings", "Props", "Trees", "AI", "Player"});
  manager.IsPlayerSirenOn = &TrafficTemplates::PlayerSirenOn;
}

bool TrafficTemplates::PlayerSirenOn() { return policeSirens::Instance && policeSirens::Instance->IsSirenOn(); }

}  // namespace pc
