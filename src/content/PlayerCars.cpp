#include "content/PlayerCars.h"

#include <array>
#include <memory>
#include <string>

#include "content/BoxModel.h"
#include "content/PoliceLights.h"
#include "content/WheelRig.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/LensFlare.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/vehicle/CameraConfig.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/CarRig.h"
#include "platform/vehicle/DeformableBody.h"

namespace pc {

namespace {

// The police paint: the bonnet, wings and boot in one colour, the doors in
// another, and the roof.
struct Livery {
  Color ends;
  Color doors;
  Color roof;
};

// Proportions of the body along its length: the bonnet in front of the
// windscreen and the boot behind the rear window (near 0 for an estate).
struct BodyShape {
  float bonnet = 0.28f;
  float boot = 0.22f;
  // Cabin height as a share of the body box's height.
  float cabin = 0.46f;
};

// How a car drives: what its engine, brakes and body give on the road. The
// figures each car reaches on a flat straight are in the README.
struct Performance {
  // [Units: km/h] where the engine's governor stops pushing.
  float topSpeed;
  // [Units: N·m] drive torque of all driven wheels in first gear.
  float maxMotorTorque;
  // [Units: kW] most power at the wheels; with the air drag it sets how fast the
  // car gains speed toward the top.
  float maxPower;
  // [Units: N·m] per wheel at full brake (the anti-lock keeps it within the tyre's grip).
  float maxBrakeTorque;
  // [Units: N s²/m²] half the air density times drag coefficient times frontal area.
  float airDrag;
  DriveWheels driveWheels = DriveWheels::Rear;
};

// One car's authored values. Speeds in km/h, masses in kg, distances in m.
struct PlayerCarDef {
  const char* name;
  CarRigSettings rig;
  Performance drive;
  float cameraDistance;
  float cameraHeight;
  Livery livery;
  BodyShape shape;
  // The light bar's flash pattern (policeSirens::vehicleID, 1 to 6).
  int sirenPattern = 3;
};

constexpr Color kBlack{0.05f, 0.05f, 0.06f};
constexpr Color kWhite{0.92f, 0.92f, 0.94f};
constexpr Color kGlass{0.1f, 0.13f, 0.18f};
constexpr Color kTrim{0.12f, 0.12f, 0.13f};
constexpr Color kHeadlamp{1.0f, 0.96f, 0.82f};
constexpr Color kTailLamp{0.75f, 0.04f, 0.04f};
constexpr Color kBadge{0.85f, 0.68f, 0.2f};
constexpr Color kTyre{0.06f, 0.06f, 0.07f};
constexpr Color kRim{0.55f, 0.56f, 0.58f};
constexpr Color kSpoke{0.78f, 0.78f, 0.8f};
constexpr Color kRedLight{1.0f, 0.1f, 0.08f};
constexpr Color kBlueLight{0.12f, 0.32f, 1.0f};
// Brightness of a lit light-bar flare (the siren switches it between 0 and this).
constexpr float kFlareBrightness = 0.5f;
// [Units: m] The body sits this far above the bottom of its collider, a little
// narrower than it, and the tyres stand out from their mounts, so they show
// beside and under the body from the chase view.
constexpr float kBodyLift = 0.16f;
constexpr float kBodyNarrowing = 0.94f;
constexpr float kTyreOut = 0.08f;
constexpr float kTyreWidth = 0.26f;

// Where the light bar sits on a body: the roof's top and its centre along z.
struct RoofPlace {
  float top;
  float z;
};

// The body of a police car in one mesh, around the rig's body box; returns
// where the roof is, for the light bar.
RoofPlace BuildBody(BoxModel& m, const PlayerCarDef& def) {
  const Vector3 b{def.rig.bodySize.x * kBodyNarrowing, def.rig.bodySize.y, def.rig.bodySize.z};
  const float bottom = -b.y * 0.5f + kBodyLift;
  const float beltLine = -b.y * 0.5f + b.y * 0.62f;
  const float lower = beltLine - bottom;
  const float front = b.z * 0.5f;
  const float bonnet = b.z * def.shape.bonnet;
  const float boot = b.z * def.shape.boot;
  const float doorsFront = front - bonnet;
  const float doorsRear = -front + boot;
  const float midY = bottom + lower * 0.5f;

  // Lower body: bonnet, doors, boot.
  m.Box({0.0f, midY, (front + doorsFront) * 0.5f}, {b.x, lower, bonnet}, def.livery.ends, 0, 0.12f, 0.0f);
  m.Box({0.0f, midY, (doorsFront + doorsRear) * 0.5f}, {b.x, lower, doorsFront - doorsRear},
        def.livery.doors);
  if (boot > 0.05f)
    m.Box({0.0f, midY, (doorsRear - front) * 0.5f}, {b.x, lower, boot}, def.livery.ends, 0, 0.0f, 0.06f);

  // Cabin: glass with sloped screens, the roof on top.
  const float cabinH = b.y * def.shape.cabin;
  const float cabinLen = doorsFront - doorsRear;
  const float screen = cabinLen * 0.2f;
  const float rearScreen = boot > 0.05f ? cabinLen * 0.16f : cabinLen * 0.04f;
  m.Box({0.0f, beltLine + cabinH * 0.5f, (doorsFront + doorsRear) * 0.5f}, {b.x * 0.86f, cabinH, cabinLen},
        kGlass, 0, screen, rearScreen);
  const float roofFront = doorsFront - screen, roofRear = doorsRear + rearScreen;
  const float roofTop = beltLine + cabinH + 0.05f;
  m.Box({0.0f, roofTop - 0.025f, (roofFront + roofRear) * 0.5f}, {b.x * 0.88f, 0.05f, roofFront - roofRear},
        def.livery.roof);

  // Bumpers, grille, lamps, the door badges.
  for (float end : {1.0f, -1.0f}) {
    m.Box({0.0f, bottom + 0.08f, end * (front + 0.04f)}, {b.x + 0.04f, 0.16f, 0.1f}, kTrim);
    for (float side : {-1.0f, 1.0f})
      m.Box({side * (b.x * 0.5f - 0.28f), beltLine - 0.1f, end * (front + 0.005f)}, {0.34f, 0.11f, 0.03f},
            end > 0.0f ? kHeadlamp : kTailLamp);
  }
  m.Box({0.0f, beltLine - 0.14f, front + 0.005f}, {b.x * 0.32f, 0.12f, 0.03f}, kTrim);
  for (float side : {-1.0f, 1.0f})
    m.Box({side * (b.x * 0.5f + 0.005f), midY + lower * 0.1f, doorsFront - (doorsFront - doorsRear) * 0.3f},
          {0.02f, 0.16f, 0.16f}, kBadge);

  // The light bar's base.
  const float barZ = (roofFront + roofRear) * 0.5f;
  m.Box({0.0f, roofTop + 0.035f, barZ}, {b.x * 0.66f, 0.07f, 0.26f}, kTrim);
  return {roofTop + 0.07f, barZ};
}

// Everything one car model shares between its copies.
struct CarLook {
  std::shared_ptr<Mesh> body;
  std::shared_ptr<Material> paint;
  std::shared_ptr<Mesh> lenses;
  std::vector<std::shared_ptr<Material>> lensPaint;
  std::shared_ptr<Mesh> tyre;
  std::shared_ptr<Material> rubber;
  RoofPlace roof;
};

std::shared_ptr<CarLook> MakeLook(const PlayerCarDef& def) {
  auto look = std::make_shared<CarLook>();
  BoxModel body;
  look->roof = BuildBody(body, def);
  look->body = body.Build(std::string(def.name) + "Body");
  look->paint = std::make_shared<Material>(std::string(def.name) + "Body");

  // Red lens on the driver's side, blue on the other, each glowing in its own colour.
  const float w = def.rig.bodySize.x;
  BoxModel lenses;
  lenses.Box({-w * 0.17f, 0.05f, 0.0f}, {w * 0.3f, 0.1f, 0.24f}, Color::white(), 0);
  lenses.Box({w * 0.17f, 0.05f, 0.0f}, {w * 0.3f, 0.1f, 0.24f}, Color::white(), 1);
  look->lenses = lenses.Build("LightBarLenses");
  for (Color c : {kRedLight, kBlueLight}) {
    auto lens = std::make_shared<Material>(c == kRedLight ? "LightBarRed" : "LightBarBlue", c * 0.8f);
    lens->emissionColor = c * 0.6f;
    look->lensPaint.push_back(lens);
  }

  // A tyre with its rim and a spoke across, so its spin and steering show.
  const float r = def.rig.wheelRadius;
  BoxModel tyre;
  tyre.Cylinder(Vector3::zero(), r, kTyreWidth, Axis::X, kTyre);
  tyre.Cylinder(Vector3::zero(), r * 0.58f, kTyreWidth + 0.01f, Axis::X, kRim);
  tyre.Box(Vector3::zero(), {kTyreWidth + 0.02f, r * 1.1f, 0.07f}, kSpoke);
  look->tyre = tyre.Build("PoliceTyre");
  look->rubber = std::make_shared<Material>("PoliceTyre");
  return look;
}

// Four flares over the lenses: lights 0 and 1 red, 2 and 3 blue, the order in
// which the siren's patterns flash them.
std::vector<LensFlare*> BuildLightBar(Scene& scene, SceneNode& body, const PlayerCarDef& def,
                                      const CarLook& look) {
  SceneObject& bar = scene.CreateObject("LightBar", &body);
  bar.node().SetLocalPosition({0.0f, look.roof.top, look.roof.z});
  MeshRenderer& lenses = bar.AddComponent<MeshRenderer>(look.lenses);
  lenses.SetMaterials(look.lensPaint);
  lenses.castShadows = false;
  const float w = def.rig.bodySize.x;
  const struct {
    const char* name;
    float x;
    Color color;
  } lights[] = {{"Red0", -w * 0.26f, kRedLight},
                {"Red1", -w * 0.08f, kRedLight},
                {"Blue0", w * 0.08f, kBlueLight},
                {"Blue1", w * 0.26f, kBlueLight}};
  std::vector<LensFlare*> flares;
  for (const auto& l : lights) {
    SceneObject& light = scene.CreateObject(l.name, &bar.node());
    light.node().SetLocalPosition({l.x, 0.06f, 0.0f});
    LensFlare& flare = light.AddComponent<LensFlare>();
    flare.color = l.color;
    flare.brightness = kFlareBrightness;
    flares.push_back(&flare);
  }
  return flares;
}

// The drivable rig: the rigid body, the body box (child "Body", which also carries
// the deformable mesh), the four wheels and the car controller.
CarController& BuildRig(SceneObject& root, const CarRigSettings& s) {
  root.SetLayer(std::string_view(s.bodyLayer));
  Rigidbody& body = root.AddComponent<Rigidbody>();
  body.SetMass(s.mass);
  body.SetAngularDrag(0.05f);
  body.SetDrag(0.0f);

  SceneObject& shell = root.scene()->CreateObject("Body", &root.node());
  shell.SetLayer(std::string_view(s.bodyLayer));
  // Sleeping props wake only for this collider.
  shell.SetTag("PlayerCollider");
  shell.AddComponent<BoxCollider>().SetSize(s.bodySize);
  if (s.deformable) shell.AddComponent<DeformableBody>().SetBoxMesh(s.bodySize);

  WheelRigSettings wheels;
  wheels.mounts = {Vector3{-s.halfTrack, s.mountHeight, s.halfWheelbase},
                   Vector3{s.halfTrack, s.mountHeight, s.halfWheelbase},
                   Vector3{-s.halfTrack, s.mountHeight, -s.halfWheelbase},
                   Vector3{s.halfTrack, s.mountHeight, -s.halfWheelbase}};
  wheels.radius = s.wheelRadius;
  wheels.mass = s.wheelMass;
  wheels.suspensionDistance = s.suspensionDistance;
  wheels.forceAppPointDistance = s.forceAppPointDistance;
  wheels.spring.spring = s.spring;
  wheels.spring.damper = s.damper;
  wheels.layer = s.wheelLayer;
  const std::array<WheelCollider*, 4> w = WheelRig::Build(root, wheels);

  CarController& car = root.AddComponent<CarController>();
  car.SetWheels(w[0], w[1], w[2], w[3]);
  return car;
}

Template MakeCar(const PlayerCarDef& def) {
  std::shared_ptr<CarLook> look = MakeLook(def);
  return Template(def.name, [def, look](SceneObject& root) {
    CarController& car = BuildRig(root, def.rig);
    CarSettings& tuning = car.settings();
    tuning.topSpeed = def.drive.topSpeed;
    tuning.maxMotorTorque = def.drive.maxMotorTorque;
    tuning.maxPower = def.drive.maxPower;
    tuning.maxBrakeTorque = def.drive.maxBrakeTorque;
    tuning.airDrag = def.drive.airDrag;
    tuning.driveWheels = def.drive.driveWheels;

    CameraConfig& view = root.AddComponent<CameraConfig>();
    view.SetDistance(def.cameraDistance);
    view.SetHeight(def.cameraHeight);

    // Stunts: the Booster component (ramp boosts, jump and height) joins here.

    Scene& scene = *root.scene();
    if (SceneNode* body = root.node().Find("Body")) {
      body->owner().AddComponent<MeshRenderer>(look->body, look->paint);
      // The light bar's siren: its own audio source on the car.
      AddPoliceLights(root, def.sirenPattern, BuildLightBar(scene, *body, def, *look));
    }
    // The tyres ride on the wheel colliders' objects, so they spring, steer and spin with them.
    for (const char* wheel : {"WheelFL", "WheelFR", "WheelRL", "WheelRR"}) {
      SceneNode* mount = root.node().Find(wheel);
      if (!mount) continue;
      SceneObject& tyre = scene.CreateObject(std::string(wheel) + "Model", mount);
      const float side = wheel[6] == 'L' ? -1.0f : 1.0f;
      tyre.node().SetLocalPosition({side * kTyreOut, 0.0f, 0.0f});
      tyre.AddComponent<MeshRenderer>(look->tyre, look->rubber);
    }
  });
}

}  // namespace

std::vector<Template> PlayerCars::Templates() {
  CarRigSettings cruiser;
  CarRigSettings interceptor;
  interceptor.bodySize = {1.85f, 0.8f, 4.5f};
  interceptor.mass = 1350.0f;
  interceptor.halfWheelbase = 1.45f;
  CarRigSettings suv;
  suv.bodySize = {2.0f, 1.2f, 4.8f};
  suv.mass = 1900.0f;
  suv.halfTrack = 0.85f;
  suv.halfWheelbase = 1.5f;
  suv.wheelRadius = 0.38f;
  suv.spring = 45000.0f;
  suv.damper = 5500.0f;

  // A police saloon, the pursuit saloon (lighter, stronger, four-wheel drive, the
  // quickest) and the heavy four-by-four (slow off the line, more air to push,
  // longer stops).
  const Performance saloon{205.0f, 1700.0f, 95.0f, 1000.0f, 0.4f};
  const Performance pursuit{245.0f, 2200.0f, 210.0f, 1500.0f, 0.38f, DriveWheels::All};
  const Performance fourByFour{185.0f, 2500.0f, 100.0f, 1700.0f, 0.55f, DriveWheels::All};
  const PlayerCarDef cars[kCount] = {
      {"PoliceCruiser", cruiser, saloon, 6.0f, 1.7f, {kBlack, kWhite, kWhite}, {}, 3},
      {"PoliceInterceptor",
       interceptor,
       pursuit,
       6.5f,
       1.6f,
       {kBlack, kWhite, kBlack},
       {0.3f, 0.2f, 0.5f},
       5},
      {"PoliceSUV", suv, fourByFour, 7.0f, 2.2f, {kBlack, kWhite, kWhite}, {0.24f, 0.02f, 0.42f}, 6},
  };
  std::vector<Template> out;
  out.reserve(kCount);
  for (const PlayerCarDef& def : cars) out.push_back(MakeCar(def));
  return out;
}

}  // namespace pc
