#include "content/TrafficTemplates.h"

#include <memory>
#include <string>

#include "content/BoxModel.h"
#include "content/TrafficEffects.h"
#include "content/WheelRig.h"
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

// How a kind is put together from boxes.
enum class Shape { Hatchback, Saloon, Van, Lorry, Bus };

// One kind of traffic vehicle. Metres, kilograms; the origin is on the road,
// midway between the axles.
struct VehicleKind {
  const char* name;
  Shape shape;
  // Full size of the body box, and how high its underside rides.
  Vector3 body;
  float clearance;
  // The cabin (or cargo box) on top of the body: size and centre along z. The
  // collider covers the body and this box.
  Vector3 top;
  float topZ;
  float mass;
  float wheelRadius;
  float halfTrack;
  // Axles along z.
  float frontAxle;
  float rearAxle;
  Color paint;
  // [Units: mph] Top speed when it drives itself.
  float maxSpeed;
};

const VehicleKind kKinds[TrafficTemplates::kKindCount] = {
    {"SmallCar",
     Shape::Hatchback,
     {1.6f, 0.7f, 3.6f},
     0.3f,
     {1.4f, 0.6f, 1.8f},
     -0.2f,
     900.0f,
     0.30f,
     0.68f,
     1.15f,
     -1.15f,
     {0.95f, 0.78f, 0.15f},
     70.0f},
    {"Sedan",
     Shape::Saloon,
     {1.8f, 0.75f, 4.6f},
     0.3f,
     {1.6f, 0.6f, 2.4f},
     -0.3f,
     1350.0f,
     0.33f,
     0.78f,
     1.4f,
     -1.4f,
     {0.16f, 0.32f, 0.72f},
     80.0f},
    {"Van",
     Shape::Van,
     {2.0f, 1.1f, 5.0f},
     0.35f,
     {1.9f, 1.0f, 3.8f},
     -0.5f,
     2300.0f,
     0.36f,
     0.86f,
     1.7f,
     -1.6f,
     {0.92f, 0.92f, 0.9f},
     70.0f},
    {"Lorry",
     Shape::Lorry,
     {2.5f, 1.2f, 8.5f},
     0.5f,
     {2.45f, 2.2f, 6.0f},
     -1.1f,
     7500.0f,
     0.50f,
     1.05f,
     3.0f,
     -2.8f,
     {0.75f, 0.12f, 0.1f},
     55.0f},
    {"Bus",
     Shape::Bus,
     {2.55f, 2.0f, 12.0f},
     0.4f,
     {2.5f, 1.0f, 11.6f},
     0.0f,
     11000.0f,
     0.50f,
     1.05f,
     4.2f,
     -3.4f,
     {0.12f, 0.55f, 0.3f},
     50.0f},
};

// Colours of the parts that are not painted (the trim slot of a body, over a white material).
constexpr Color kGlass{0.1f, 0.13f, 0.18f};
constexpr Color kDark{0.1f, 0.1f, 0.11f};
constexpr Color kCargo{0.86f, 0.86f, 0.83f};
constexpr Color kRoofWhite{0.9f, 0.9f, 0.9f};
constexpr Color kHeadlamp{1.0f, 0.96f, 0.82f};
constexpr Color kTailLamp{0.75f, 0.05f, 0.04f};
constexpr Color kTyre{0.07f, 0.07f, 0.08f};
constexpr Color kRim{0.5f, 0.51f, 0.53f};
constexpr Color kHazardOff{0.45f, 0.28f, 0.05f};
constexpr Color kHazardOn{1.0f, 0.6f, 0.05f};
// Material slots of a body mesh.
constexpr int kPaintSlot = 0;
constexpr int kTrimSlot = 1;
// [Units: m] Wheel suspension travel and tyre width.
constexpr float kSuspension = 0.2f;
constexpr float kTyreWidth = 0.28f;
// How far the centre of mass sits below the collider's centre, as a share of the
// body's height: engine, floor and axles keep a car's weight low.
constexpr float kMassDrop = 0.4f;
// Where the tyres push the body, as a share of the way from the wheel centre up
// to the centre of mass. The nearer, the less a hard turn leans the body over:
// a vehicle driving itself back to its lane steers at full lock at speed with
// tyres still stiff from braking, and with the push at the wheel centre about a
// quarter of them rolled over.
constexpr float kPushTowardMass = 0.7f;
// Where the lit hazard model waits while the lights are off (the handler moves it).
const Vector3 kOutOfSight{0.0f, -10000.0f, 0.0f};

std::shared_ptr<Material> Paint(const std::string& name, Color color) {
  return std::make_shared<Material>(name, color);
}

// The look of one kind, shared by all its vehicles.
struct KindLook {
  std::shared_ptr<Mesh> body;  // slot 0 painted, slot 1 trim
  std::shared_ptr<Mesh> tyre;
  std::shared_ptr<Mesh> lamps;  // the four hazard lamps
  std::shared_ptr<Material> paint;
  std::shared_ptr<Material> trim;
  std::shared_ptr<Material> tyrePaint;
  std::shared_ptr<Material> lampOff;
  std::shared_ptr<Material> lampOn;
};

// Bumpers and lamps at both ends of a body whose ends are at z = +-halfLength.
void AddEnds(BoxModel& m, float width, float halfLength, float bumperY, float lampY) {
  for (float end : {1.0f, -1.0f}) {
    m.Box({0.0f, bumperY, end * (halfLength + 0.04f)}, {width + 0.04f, 0.16f, 0.1f}, kDark, kTrimSlot);
    for (float side : {-1.0f, 1.0f})
      m.Box({side * (width * 0.5f - 0.42f), lampY, end * (halfLength + 0.01f)}, {0.3f, 0.12f, 0.03f},
            end > 0.0f ? kHeadlamp : kTailLamp, kTrimSlot);
  }
}

// The body in the space of the "Body" object, whose origin is the body box's centre.
std::shared_ptr<Mesh> BuildBody(const VehicleKind& k) {
  BoxModel m;
  const Vector3 b = k.body, t = k.top;
  const float y0 = -b.y * 0.5f, y1 = b.y * 0.5f;
  const float half = b.z * 0.5f;
  const Color white = Color::white();
  switch (k.shape) {
    case Shape::Hatchback:
    case Shape::Saloon: {
      // Lower body with a sloping bonnet, glass cabin with sloped screens, painted roof.
      const bool hatch = k.shape == Shape::Hatchback;
      m.Box({0.0f, 0.0f, 0.0f}, b, white, kPaintSlot, 0.18f, hatch ? 0.05f : 0.1f);
      const float screen = t.z * (hatch ? 0.24f : 0.2f), rear = t.z * (hatch ? 0.08f : 0.16f);
      m.Box({0.0f, y1 + t.y * 0.5f, k.topZ}, t, kGlass, kTrimSlot, screen, rear);
      m.Box({0.0f, y1 + t.y + 0.025f, k.topZ + (rear - screen) * 0.5f},
            {t.x + 0.02f, 0.05f, t.z - screen - rear}, white, kPaintSlot);
      AddEnds(m, b.x, half, y0 + 0.1f, y1 - 0.14f);
      break;
    }
    case Shape::Van: {
      // One tall painted box with the windscreen and the cab's side windows.
      m.Box({0.0f, 0.0f, 0.0f}, b, white, kPaintSlot, 0.1f, 0.0f);
      const float front = k.topZ + t.z * 0.5f;
      m.Box({0.0f, y1 + t.y * 0.5f, k.topZ}, t, white, kPaintSlot, 0.45f, 0.0f);
      m.Box({0.0f, y1 + t.y * 0.5f, front - 0.22f}, {t.x + 0.02f, t.y * 0.7f, 0.36f}, kGlass, kTrimSlot, 0.3f,
            0.0f);
      m.Box({0.0f, y1 + t.y * 0.55f, front - 0.75f}, {t.x + 0.02f, t.y * 0.55f, 0.7f}, kGlass, kTrimSlot);
      AddEnds(m, b.x, half, y0 + 0.1f, y1 - 0.16f);
      break;
    }
    case Shape::Lorry: {
      // A dark chassis, the painted cab in front, the cargo box behind it.
      const float cargoFront = k.topZ + t.z * 0.5f, cargoRear = -half;
      const float cabRear = cargoFront + 0.25f;
      const float cabLen = half - cabRear;
      const float cabTop = y1 + t.y * 0.72f;
      m.Box({0.0f, y0 + 0.25f, 0.0f}, {b.x * 0.9f, 0.5f, b.z}, kDark, kTrimSlot);
      m.Box({0.0f, (y0 + cabTop) * 0.5f, cabRear + cabLen * 0.5f}, {b.x, cabTop - y0, cabLen}, white,
            kPaintSlot, 0.25f, 0.0f);
      m.Box({0.0f, cabTop - 0.55f, half - 0.16f}, {b.x - 0.2f, 0.7f, 0.36f}, kGlass, kTrimSlot, 0.22f, 0.0f);
      const float cargoBottom = y0 + 0.5f, cargoTop = y1 + t.y;
      m.Box({0.0f, (cargoBottom + cargoTop) * 0.5f, (cargoFront + cargoRear) * 0.5f},
            {t.x, cargoTop - cargoBottom, t.z}, kCargo, kTrimSlot);
      AddEnds(m, b.x, half, y0 + 0.1f, y0 + 0.75f);
      break;
    }
    case Shape::Bus: {
      // Painted lower body, a band of windows all round, a white roof.
      m.Box({0.0f, 0.0f, 0.0f}, b, white, kPaintSlot);
      m.Box({0.0f, y1 + t.y * 0.5f, k.topZ}, {t.x, t.y, t.z}, kGlass, kTrimSlot);
      m.Box({0.0f, y1 - 0.35f, half - 0.02f}, {b.x - 0.3f, 0.7f, 0.06f}, kGlass, kTrimSlot);
      m.Box({0.0f, y1 + t.y + 0.06f, k.topZ}, {b.x, 0.12f, t.z + 0.2f}, kRoofWhite, kTrimSlot);
      AddEnds(m, b.x, half, y0 + 0.1f, y0 + 0.45f);
      break;
    }
  }
  return m.Build(std::string(k.name) + "Body");
}

KindLook MakeLook(const VehicleKind& k) {
  KindLook look;
  look.body = BuildBody(k);
  BoxModel tyre;
  tyre.Cylinder(Vector3::zero(), k.wheelRadius, kTyreWidth, Axis::X, kTyre);
  tyre.Cylinder(Vector3::zero(), k.wheelRadius * 0.55f, kTyreWidth + 0.01f, Axis::X, kRim);
  tyre.Box(Vector3::zero(), {kTyreWidth + 0.02f, k.wheelRadius * 1.05f, 0.07f}, kRim);
  look.tyre = tyre.Build("Tyre");
  // Four lamps at the body's corners, in one mesh.
  BoxModel lamps;
  const float x = k.body.x * 0.5f - 0.15f;
  const float y = k.clearance + k.body.y * 0.75f;
  const float z = k.body.z * 0.5f + 0.03f;
  for (const Vector3& corner : {Vector3{-x, y, z}, Vector3{x, y, z}, Vector3{-x, y, -z}, Vector3{x, y, -z}})
    lamps.Box(corner, {0.18f, 0.1f, 0.06f}, Color::white());
  look.lamps = lamps.Build("HazardLamps");
  look.paint = Paint(std::string(k.name) + "Paint", k.paint);
  look.trim = Paint(std::string(k.name) + "Trim", Color::white());
  look.tyrePaint = Paint("Tyre", Color::white());
  look.lampOff = Paint("HazardOff", kHazardOff);
  look.lampOn = Paint("HazardOn", kHazardOn);
  look.lampOn->emissionColor = kHazardOn;
  return look;
}

// The hazard lamps, lit or not, as one object.
SceneObject& HazardLights(Scene& scene, SceneNode& parent, const char* name, const KindLook& look,
                          const std::shared_ptr<Material>& lamp) {
  SceneObject& lights = scene.CreateObject(name, &parent);
  MeshRenderer& lamps = lights.AddComponent<MeshRenderer>(look.lamps, lamp);
  lamps.castShadows = false;
  return lights;
}

// The top of the body over the engine, in the vehicle's space: the bonnet of a
// car, the cab roof of a lorry, the roof of a van or bus over its front. [Units: m]
Vector3 EnginePoint(const VehicleKind& k) {
  const float half = k.body.z * 0.5f;
  const float bodyTop = k.clearance + k.body.y;
  switch (k.shape) {
    case Shape::Hatchback:
    case Shape::Saloon: {
      const float screen = k.topZ + k.top.z * 0.5f;
      return {0.0f, bodyTop, (screen + half) * 0.5f};
    }
    case Shape::Lorry: {
      // As BuildBody lays out the cab.
      const float cabRear = k.topZ + k.top.z * 0.5f + 0.25f;
      return {0.0f, bodyTop + k.top.y * 0.72f, (cabRear + half) * 0.5f};
    }
    case Shape::Van:
    case Shape::Bus:
      break;
  }
  return {0.0f, bodyTop + k.top.y, half - 1.2f};
}

void BuildVehicle(SceneObject& root, const VehicleKind& k, const KindLook& look) {
  Scene& scene = *root.scene();
  // [Units: m] Height of the centre of mass over the road: the collider's centre, lowered.
  const float massHeight = k.clearance + (k.body.y + k.top.y) * 0.5f - kMassDrop * k.body.y;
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
  MeshRenderer& paint = shell.AddComponent<MeshRenderer>(look.body);
  paint.SetMaterials({look.paint, look.trim});

  AICarHandler& handler = root.AddComponent<AICarHandler>();
  handler.VehicleBodyRenderer = paint;
  VehicleRefData& ref = root.AddComponent<VehicleRefData>();

  WheelRigSettings rig;
  rig.mounts = {Vector3{-k.halfTrack, 0.0f, k.frontAxle}, Vector3{k.halfTrack, 0.0f, k.frontAxle},
                Vector3{-k.halfTrack, 0.0f, k.rearAxle}, Vector3{k.halfTrack, 0.0f, k.rearAxle}};
  // The top of the suspension, so the tyre rests on the road at half travel.
  for (Vector3& mount : rig.mounts) mount.y = k.wheelRadius + kSuspension * 0.5f;
  rig.radius = k.wheelRadius;
  rig.mass = k.mass / 40.0f;
  rig.suspensionDistance = kSuspension;
  rig.forceAppPointDistance = k.wheelRadius + kPushTowardMass * (massHeight - k.wheelRadius);
  rig.spring.spring = k.mass * 30.0f;
  rig.spring.damper = k.mass * 3.5f;
  WheelRig::Build(root, rig, [&](int index, SceneObject& mount, WheelCollider& wheel) {
    SceneObject& tyre = scene.CreateObject(std::string(WheelRig::kNames[index]) + "Model", &mount.node());
    tyre.node().SetLocalPosition({0.0f, -kSuspension * 0.5f, 0.0f});
    tyre.AddComponent<MeshRenderer>(look.tyre, look.tyrePaint);
    ref.Wheels.emplace_back(tyre);
    (index < 2 ? handler.Config.FrontWheels : handler.Config.RearWheels).emplace_back(wheel);
    handler.Config.WheelTransforms.emplace_back(tyre);
  });

  ref.HazardLightsOff = HazardLights(scene, root.node(), "HazardsOff", look, look.lampOff);
  SceneObject& lit = HazardLights(scene, root.node(), "HazardsOn", look, look.lampOn);
  lit.node().SetLocalPosition(kOutOfSight);
  ref.HazardLightsOn = lit;

  // The root's own audio source is the horn.
  AudioSource& horn = root.AddComponent<AudioSource>(ProceduralClips::Get(ProceduralClip::Horn));
  horn.playOnAwake = false;
  horn.spatialBlend = 1.0f;
  handler.BurningAudioSource = TrafficEffects::AddBurningSound(root);
  // Smoke rises from the engine and the fire burns just over it, on top of the body.
  handler.SmokeLocalPosition = EnginePoint(k);
  handler.FireLocalPosition = EnginePoint(k) + Vector3{0.0f, 0.15f, 0.0f};

  handler.Config.ForwardStiffness = 1.0f;
  handler.Config.SidewaysStiffness = 1.0f;
  handler.Config.CenterOfMass = {0.0f, -kMassDrop * k.body.y, 0.0f};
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

bool TrafficTemplates::PlayerSirenOn() {
  return policeSirens::Instance && policeSirens::Instance->IsSirenOn();
}

}  // namespace pc
