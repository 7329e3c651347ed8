#include "content/PlayerCars.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "content/BoxModel.h"
#include "content/CarDressing.h"
#include "content/CarTable.h"
#include "content/PoliceLights.h"
#include "content/WheelRig.h"
#include "dressing/policeSirens.h"
#include "platform/audio/AudioSource.h"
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
// another, and the roof; optionally a stripe along the flanks, or the
// high-visibility checks of a response vehicle in two colours.
struct Livery {
  Color ends;
  Color doors;
  Color roof;
  bool stripe = false;
  Color stripeColor = Color::white();
  bool checks = false;
  Color checkA = Color::white();
  Color checkB = Color::white();
};

// What kind of police vehicle a body is.
enum class BodyKind { Saloon, Hatchback, Estate, Van, Pickup, SUV, Muscle, Wedge };

// Proportions of the body along its length: the bonnet in front of the
// windscreen and the boot behind the rear window (near 0 for an estate).
struct BodyShape {
  float bonnet = 0.28f;
  float boot = 0.22f;
  // Cabin height as a share of the body box's height.
  float cabin = 0.46f;
  BodyKind kind = BodyKind::Saloon;
};

// How the roof lights are laid out; every layout carries the four lights the
// siren flashes.
enum class BarLayout {
  // A full-width bar (the patrol saloon's).
  Full,
  // A short bar in the middle of a small roof.
  Compact,
  // Two separate domes at the roof's corners.
  Pods,
  // A flat low-profile bar, for fast cars.
  Slim,
  // A wide bar on a raised frame, for tall vehicles.
  Wide,
};

// The light bar's flash pattern by its layout (policeSirens::vehicleID, 1 to 6).
int SirenPatternOf(BarLayout bar) {
  switch (bar) {
    case BarLayout::Full:
      return 3;
    case BarLayout::Compact:
      return 1;
    case BarLayout::Pods:
      return 6;
    case BarLayout::Slim:
      return 5;
    case BarLayout::Wide:
      return 4;
  }
  return 3;
}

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
  // Tyre grip: both friction curves' stiffness. [Limit: > 0]
  float grip = 1.0f;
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
  BarLayout bar = BarLayout::Full;
};

constexpr Color kBlack{0.05f, 0.05f, 0.06f};
constexpr Color kWhite{0.92f, 0.92f, 0.94f};
constexpr Color kNavy{0.06f, 0.1f, 0.26f};
constexpr Color kSilver{0.7f, 0.72f, 0.75f};
constexpr Color kHiVisYellow{0.95f, 0.85f, 0.05f};
constexpr Color kCheckBlue{0.05f, 0.22f, 0.72f};
constexpr Color kGold{0.9f, 0.7f, 0.15f};
constexpr Color kGlass{0.1f, 0.13f, 0.18f};
// The windows are a submesh of their own, tinted see-through, so the driver shows.
constexpr int kGlassSlot = 1;
constexpr Color kGlassTint{0.55f, 0.65f, 0.75f, 0.35f};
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

// A row of alternating squares along both flanks between z0 and z1 (z0 > z1).
void Checks(BoxModel& m, float halfWidth, float y, float height, float z0, float z1, Color a, Color b) {
  const int n = std::max(2, static_cast<int>((z0 - z1) / height));
  const float step = (z0 - z1) / static_cast<float>(n);
  for (int i = 0; i < n; ++i)
    for (float side : {-1.0f, 1.0f})
      m.Box({side * (halfWidth + 0.006f), y, z0 - step * (static_cast<float>(i) + 0.5f)},
            {0.012f, height, step}, (i % 2 == 0) ? a : b);
}

// The body of a police car in one mesh, around the rig's body box; returns
// where the roof is, for the light bar.
RoofPlace BuildBody(BoxModel& m, const PlayerCarDef& def) {
  const BodyKind kind = def.shape.kind;
  const Vector3 b{def.rig.bodySize.x * kBodyNarrowing, def.rig.bodySize.y, def.rig.bodySize.z};
  const float bottom = -b.y * 0.5f + kBodyLift;
  const float beltLine = -b.y * 0.5f + b.y * (kind == BodyKind::Van ? 0.5f : 0.62f);
  const float lower = beltLine - bottom;
  const float front = b.z * 0.5f;
  const float bonnet = b.z * def.shape.bonnet;
  const float boot = b.z * def.shape.boot;
  const float doorsFront = front - bonnet;
  const float doorsRear = -front + boot;
  const float midY = bottom + lower * 0.5f;
  const bool bed = kind == BodyKind::Pickup;

  // Lower body: bonnet, doors, boot (a pickup's load bed instead of a boot).
  m.Box({0.0f, midY, (front + doorsFront) * 0.5f}, {b.x, lower, bonnet}, def.livery.ends, 0,
        kind == BodyKind::Wedge ? 0.3f : 0.12f, 0.0f);
  m.Box({0.0f, midY, (doorsFront + doorsRear) * 0.5f}, {b.x, lower, doorsFront - doorsRear},
        def.livery.doors);
  if (bed) {
    const float floorY = bottom + lower * 0.35f;
    m.Box({0.0f, (bottom + floorY) * 0.5f, (doorsRear - front) * 0.5f}, {b.x, floorY - bottom, boot},
          def.livery.ends);
    m.Box({0.0f, floorY + 0.01f, (doorsRear - front) * 0.5f}, {b.x * 0.9f, 0.02f, boot}, kTrim);
    for (float side : {-1.0f, 1.0f})
      m.Box({side * (b.x * 0.5f - 0.04f), (floorY + beltLine) * 0.5f + 0.05f, (doorsRear - front) * 0.5f},
            {0.08f, beltLine - floorY + 0.1f, boot}, def.livery.ends);
    m.Box({0.0f, (floorY + beltLine) * 0.5f + 0.05f, -front + 0.04f}, {b.x, beltLine - floorY + 0.1f, 0.08f},
          def.livery.ends);
  } else if (boot > 0.05f) {
    m.Box({0.0f, midY, (doorsRear - front) * 0.5f}, {b.x, lower, boot}, def.livery.ends, 0, 0.0f, 0.06f);
  }

  // Cabin: glass with sloped screens, the roof on top. A van's load box behind
  // its cab is painted, not glazed.
  const float cabinH = b.y * def.shape.cabin;
  const float cabinLen = doorsFront - doorsRear;
  const float screen = cabinLen * (kind == BodyKind::Van ? 0.06f : (kind == BodyKind::Wedge ? 0.3f : 0.2f));
  // A hatchback's tailgate slopes; an estate's stands upright.
  const float rearScreen = kind == BodyKind::Van || bed  ? 0.0f
                           : kind == BodyKind::Hatchback ? cabinLen * 0.26f
                           : boot > 0.05f                ? cabinLen * 0.16f
                                                         : cabinLen * 0.04f;
  if (kind == BodyKind::Van) {
    const float cabLen = cabinLen * 0.22f;
    m.Box({0.0f, beltLine + cabinH * 0.5f, doorsFront - cabLen * 0.5f}, {b.x * 0.96f, cabinH, cabLen}, kGlass,
          kGlassSlot, screen, 0.0f);
    m.Box({0.0f, beltLine + cabinH * 0.5f, doorsRear + (cabinLen - cabLen) * 0.5f},
          {b.x, cabinH, cabinLen - cabLen}, def.livery.doors);
  } else {
    m.Box({0.0f, beltLine + cabinH * 0.5f, (doorsFront + doorsRear) * 0.5f}, {b.x * 0.86f, cabinH, cabinLen},
          kGlass, kGlassSlot, screen, rearScreen);
  }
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

  // Markings.
  if (def.livery.stripe)
    for (float side : {-1.0f, 1.0f})
      m.Box({side * (b.x * 0.5f + 0.004f), beltLine - lower * 0.3f, 0.0f},
            {0.01f, lower * 0.18f, b.z * 0.96f}, def.livery.stripeColor);
  if (def.livery.checks)
    Checks(m, b.x * 0.5f, midY, std::min(lower * 0.4f, 0.3f), front - 0.1f, -front + 0.1f, def.livery.checkA,
           def.livery.checkB);

  // What makes each kind its own.
  switch (kind) {
    case BodyKind::Muscle:
      // A bonnet scoop and twin racing stripes over bonnet, roof and boot.
      m.Box({0.0f, beltLine + 0.05f, front - bonnet * 0.5f}, {b.x * 0.3f, 0.1f, bonnet * 0.45f}, kTrim);
      for (float side : {-1.0f, 1.0f})
        m.Box({side * 0.13f, beltLine + 0.003f, 0.0f}, {0.14f, 0.01f, b.z * 0.98f}, def.livery.stripeColor);
      break;
    case BodyKind::Wedge:
      // A rear wing on two posts.
      for (float side : {-1.0f, 1.0f})
        m.Box({side * b.x * 0.3f, beltLine + 0.08f, -front + 0.2f}, {0.05f, 0.16f, 0.06f}, kTrim);
      m.Box({0.0f, beltLine + 0.17f, -front + 0.18f}, {b.x * 0.9f, 0.04f, 0.28f}, def.livery.ends);
      break;
    case BodyKind::SUV:
    case BodyKind::Pickup:
      // A push bar in front and roof rails.
      m.Box({0.0f, bottom + 0.32f, front + 0.14f}, {b.x * 0.7f, 0.46f, 0.06f}, kTrim);
      for (float side : {-1.0f, 1.0f})
        m.Box({side * b.x * 0.4f, roofTop + 0.03f, (roofFront + roofRear) * 0.5f},
              {0.05f, 0.05f, (roofFront - roofRear) * 0.9f}, kTrim);
      break;
    case BodyKind::Van:
      // Rear doors' split line and a step.
      m.Box({0.0f, beltLine, -front - 0.005f}, {0.02f, lower + cabinH, 0.01f}, kTrim);
      m.Box({0.0f, bottom + 0.02f, -front - 0.1f}, {b.x * 0.6f, 0.06f, 0.2f}, kTrim);
      break;
    case BodyKind::Hatchback:
      // A tailgate spoiler above the rear window.
      m.Box({0.0f, roofTop, roofRear - 0.04f}, {b.x * 0.8f, 0.04f, 0.14f}, def.livery.roof);
      break;
    case BodyKind::Saloon:
    case BodyKind::Estate:
      break;
  }

  // The light bar's base.
  const float barZ = (roofFront + roofRear) * 0.5f;
  switch (def.bar) {
    case BarLayout::Pods:
      for (float side : {-1.0f, 1.0f})
        m.Box({side * b.x * 0.3f, roofTop + 0.025f, barZ}, {b.x * 0.18f, 0.05f, 0.22f}, kTrim);
      return {roofTop + 0.05f, barZ};
    case BarLayout::Slim:
      m.Box({0.0f, roofTop + 0.015f, barZ}, {b.x * 0.7f, 0.03f, 0.2f}, kTrim);
      return {roofTop + 0.03f, barZ};
    case BarLayout::Wide:
      for (float side : {-1.0f, 1.0f})
        m.Box({side * b.x * 0.38f, roofTop + 0.06f, barZ}, {0.05f, 0.12f, 0.05f}, kTrim);
      m.Box({0.0f, roofTop + 0.13f, barZ}, {b.x * 0.86f, 0.04f, 0.28f}, kTrim);
      return {roofTop + 0.15f, barZ};
    case BarLayout::Compact:
      m.Box({0.0f, roofTop + 0.035f, barZ}, {b.x * 0.4f, 0.07f, 0.24f}, kTrim);
      return {roofTop + 0.07f, barZ};
    case BarLayout::Full:
      break;
  }
  m.Box({0.0f, roofTop + 0.035f, barZ}, {b.x * 0.66f, 0.07f, 0.26f}, kTrim);
  return {roofTop + 0.07f, barZ};
}

// Where the lenses and the four lights of a layout sit, across the car (x as a
// share of the body's width) and in height above the bar's base. [Units: m]
struct BarGeometry {
  float lensX;      // centre of each lens, share of the width
  float lensWidth;  // share of the width
  float lensHeight;
  float lightX[4];  // Red0, Red1, Blue0, Blue1, share of the width
};

BarGeometry GeometryOf(BarLayout layout) {
  switch (layout) {
    case BarLayout::Compact:
      return {0.1f, 0.18f, 0.1f, {-0.16f, -0.05f, 0.05f, 0.16f}};
    case BarLayout::Pods:
      return {0.3f, 0.14f, 0.12f, {-0.34f, -0.26f, 0.26f, 0.34f}};
    case BarLayout::Slim:
      return {0.17f, 0.32f, 0.05f, {-0.3f, -0.1f, 0.1f, 0.3f}};
    case BarLayout::Wide:
      return {0.21f, 0.4f, 0.1f, {-0.38f, -0.12f, 0.12f, 0.38f}};
    case BarLayout::Full:
      break;
  }
  return {0.17f, 0.3f, 0.1f, {-0.26f, -0.08f, 0.08f, 0.26f}};
}

// Everything one car model shares between its copies.
struct CarLook {
  std::shared_ptr<Mesh> body;
  std::shared_ptr<Material> paint;
  std::shared_ptr<Material> glass;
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
  look->glass =
      std::make_shared<Material>(std::string(def.name) + "Glass", kGlassTint, ShaderKind::Transparent);

  // Red lens on the driver's side, blue on the other, each glowing in its own colour.
  const float w = def.rig.bodySize.x;
  const BarGeometry g = GeometryOf(def.bar);
  BoxModel lenses;
  lenses.Box({-w * g.lensX, g.lensHeight * 0.5f, 0.0f}, {w * g.lensWidth, g.lensHeight, 0.24f},
             Color::white(), 0);
  lenses.Box({w * g.lensX, g.lensHeight * 0.5f, 0.0f}, {w * g.lensWidth, g.lensHeight, 0.24f}, Color::white(),
             1);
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
  const BarGeometry g = GeometryOf(def.bar);
  const struct {
    const char* name;
    Color color;
  } lights[] = {{"Red0", kRedLight}, {"Red1", kRedLight}, {"Blue0", kBlueLight}, {"Blue1", kBlueLight}};
  std::vector<LensFlare*> flares;
  for (int i = 0; i < 4; ++i) {
    SceneObject& light = scene.CreateObject(lights[i].name, &bar.node());
    light.node().SetLocalPosition({w * g.lightX[i], g.lensHeight * 0.6f, 0.0f});
    LensFlare& flare = light.AddComponent<LensFlare>();
    flare.color = lights[i].color;
    flare.brightness = kFlareBrightness;
    flares.push_back(&flare);
  }
  return flares;
}

WheelRigSettings WheelsOf(const CarRigSettings& s, float grip) {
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
  wheels.forwardFriction.stiffness *= grip;
  wheels.sidewaysFriction.stiffness *= grip;
  return wheels;
}

// The drivable rig: the rigid body, the body box (child "Body", which also carries
// the deformable mesh), the four wheels and the car controller.
CarController& BuildRig(SceneObject& root, const CarRigSettings& s, float grip) {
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

  const std::array<WheelCollider*, 4> w = WheelRig::Build(root, WheelsOf(s, grip));

  CarController& car = root.AddComponent<CarController>();
  car.SetWheels(w[0], w[1], w[2], w[3]);
  return car;
}

Template MakeCar(const PlayerCarDef& def) {
  std::shared_ptr<CarLook> look = MakeLook(def);
  return Template(def.name, [def, look](SceneObject& root) {
    CarController& car = BuildRig(root, def.rig, def.drive.grip);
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

    AddStuntAndDriver(root);

    Scene& scene = *root.scene();
    if (SceneNode* body = root.node().Find("Body")) {
      body->owner().AddComponent<MeshRenderer>(look->body).SetMaterials({look->paint, look->glass});
      // The light bar's siren: its own audio source and flash pattern on the car.
      AddPoliceLights(root, SirenPatternOf(def.bar), BuildLightBar(scene, *body, def, *look));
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

// The same car for the showroom: body, light bar and tyres where they stand at
// rest, with its root on the floor; no physics.
Template MakeDisplayCar(const PlayerCarDef& def) {
  std::shared_ptr<CarLook> look = MakeLook(def);
  return Template(def.name, [def, look](SceneObject& root) {
    Scene& scene = *root.scene();
    const CarRigSettings& s = def.rig;
    // The wheel centres sit half the suspension travel under their mounts.
    const float wheelY = s.mountHeight - s.suspensionDistance * 0.5f;
    const float lift = s.wheelRadius - wheelY;
    SceneObject& body = scene.CreateObject("Body", &root.node());
    body.node().SetLocalPosition({0.0f, lift, 0.0f});
    body.AddComponent<MeshRenderer>(look->body, look->paint);
    const std::vector<LensFlare*> lights = BuildLightBar(scene, body.node(), def, *look);
    const WheelRigSettings wheels = WheelsOf(s, 1.0f);
    for (size_t i = 0; i < wheels.mounts.size(); ++i) {
      SceneObject& tyre = scene.CreateObject(std::string(WheelRig::kNames[i]) + "Model", &root.node());
      const float side = wheels.mounts[i].x < 0.0f ? -1.0f : 1.0f;
      tyre.node().SetLocalPosition({wheels.mounts[i].x + side * kTyreOut, s.wheelRadius, wheels.mounts[i].z});
      tyre.AddComponent<MeshRenderer>(look->tyre, look->rubber);
    }
    // In the showroom the lights flash and the siren stays silent.
    AddPoliceLights(root, SirenPatternOf(def.bar), lights);
  });
}

// Every car's authored values, by name; the car table orders them.
std::vector<PlayerCarDef> Definitions() {
  const CarRigSettings cruiser;
  CarRigSettings hatchback;
  hatchback.bodySize = {1.75f, 0.95f, 3.9f};
  hatchback.mass = 1100.0f;
  hatchback.halfTrack = 0.76f;
  hatchback.halfWheelbase = 1.25f;
  hatchback.wheelRadius = 0.32f;
  CarRigSettings estate;
  estate.bodySize = {1.85f, 0.95f, 4.6f};
  estate.mass = 1400.0f;
  estate.halfWheelbase = 1.42f;
  CarRigSettings van;
  van.bodySize = {2.0f, 1.45f, 5.0f};
  van.mass = 2100.0f;
  van.halfTrack = 0.86f;
  van.halfWheelbase = 1.6f;
  van.wheelRadius = 0.36f;
  van.mountHeight = -0.48f;
  van.spring = 52000.0f;
  van.damper = 6000.0f;
  CarRigSettings pickup;
  pickup.bodySize = {2.0f, 1.15f, 5.2f};
  pickup.mass = 1950.0f;
  pickup.halfTrack = 0.86f;
  pickup.halfWheelbase = 1.65f;
  pickup.wheelRadius = 0.38f;
  pickup.spring = 46000.0f;
  pickup.damper = 5500.0f;
  CarRigSettings suv;
  suv.bodySize = {2.0f, 1.2f, 4.8f};
  suv.mass = 1900.0f;
  suv.halfTrack = 0.85f;
  suv.halfWheelbase = 1.5f;
  suv.wheelRadius = 0.38f;
  suv.spring = 45000.0f;
  suv.damper = 5500.0f;
  CarRigSettings traffic;
  traffic.bodySize = {1.85f, 0.88f, 4.7f};
  traffic.mass = 1450.0f;
  traffic.halfWheelbase = 1.45f;
  CarRigSettings muscle;
  muscle.bodySize = {1.9f, 0.82f, 4.8f};
  muscle.mass = 1600.0f;
  muscle.halfTrack = 0.82f;
  muscle.halfWheelbase = 1.45f;
  muscle.wheelRadius = 0.35f;
  CarRigSettings interceptor;
  interceptor.bodySize = {1.85f, 0.8f, 4.5f};
  interceptor.mass = 1350.0f;
  interceptor.halfWheelbase = 1.45f;
  CarRigSettings supercar;
  supercar.bodySize = {1.95f, 0.7f, 4.5f};
  supercar.mass = 1400.0f;
  supercar.halfTrack = 0.84f;
  supercar.halfWheelbase = 1.35f;
  supercar.mountHeight = -0.2f;
  supercar.wheelRadius = 0.34f;
  supercar.spring = 42000.0f;

  // Figures grow with the garage's price: each car pulls harder, runs faster and
  // grips better than the one before it.
  // Top speed, first-gear torque, power, brake torque, air drag, driven wheels, grip.
  const Performance saloon{205.0f, 1700.0f, 95.0f, 1000.0f, 0.4f};
  const Performance hatch{210.0f, 1550.0f, 90.0f, 1000.0f, 0.38f, DriveWheels::Front, 1.03f};
  const Performance wagon{215.0f, 2100.0f, 128.0f, 1150.0f, 0.42f, DriveWheels::Rear, 1.06f};
  const Performance response{220.0f, 3500.0f, 250.0f, 1700.0f, 0.55f, DriveWheels::Rear, 1.09f};
  const Performance truck{225.0f, 3300.0f, 240.0f, 1700.0f, 0.52f, DriveWheels::All, 1.12f};
  const Performance fourByFour{232.0f, 3300.0f, 270.0f, 1700.0f, 0.5f, DriveWheels::All, 1.15f};
  const Performance trafficCar{240.0f, 2500.0f, 190.0f, 1450.0f, 0.38f, DriveWheels::Rear, 1.18f};
  const Performance v8{250.0f, 3200.0f, 280.0f, 1550.0f, 0.4f, DriveWheels::Rear, 1.21f};
  const Performance pursuit{260.0f, 2700.0f, 260.0f, 1550.0f, 0.36f, DriveWheels::All, 1.25f};
  const Performance highway{280.0f, 3100.0f, 340.0f, 1700.0f, 0.33f, DriveWheels::All, 1.3f};

  const Livery blackAndWhite{kBlack, kWhite, kWhite};
  Livery hiVis{kHiVisYellow, kHiVisYellow, kWhite};
  hiVis.checks = true;
  hiVis.checkA = kCheckBlue;
  hiVis.checkB = kHiVisYellow;
  Livery hiVisWhite{kWhite, kWhite, kWhite};
  hiVisWhite.checks = true;
  hiVisWhite.checkA = kCheckBlue;
  hiVisWhite.checkB = kHiVisYellow;
  Livery blueStripe{kWhite, kWhite, kWhite};
  blueStripe.stripe = true;
  blueStripe.stripeColor = kCheckBlue;
  Livery navyGold{kNavy, kNavy, kNavy};
  navyGold.stripe = true;
  navyGold.stripeColor = kGold;
  Livery silverBlue{kSilver, kSilver, kBlack};
  silverBlue.stripe = true;
  silverBlue.stripeColor = kCheckBlue;
  Livery stealth{kBlack, kBlack, kBlack};
  stealth.stripe = true;
  stealth.stripeColor = kSilver;
  Livery muscleLivery{kBlack, kWhite, kBlack};
  muscleLivery.stripeColor = kGold;

  return {
      {"PoliceCruiser", cruiser, saloon, 6.0f, 1.7f, blackAndWhite, {}, BarLayout::Full},
      {"PoliceHatchback",
       hatchback,
       hatch,
       5.6f,
       1.7f,
       blueStripe,
       {0.24f, 0.02f, 0.5f, BodyKind::Hatchback},
       BarLayout::Compact},
      {"PoliceEstate",
       estate,
       wagon,
       6.3f,
       1.7f,
       hiVisWhite,
       {0.26f, 0.02f, 0.46f, BodyKind::Estate},
       BarLayout::Full},
      {"PoliceVan", van, response, 7.5f, 2.6f, hiVis, {0.16f, 0.0f, 0.5f, BodyKind::Van}, BarLayout::Wide},
      {"PolicePickup",
       pickup,
       truck,
       7.5f,
       2.2f,
       navyGold,
       {0.26f, 0.34f, 0.44f, BodyKind::Pickup},
       BarLayout::Wide},
      {"PoliceSUV",
       suv,
       fourByFour,
       7.0f,
       2.2f,
       blackAndWhite,
       {0.24f, 0.02f, 0.42f, BodyKind::SUV},
       BarLayout::Full},
      {"PoliceTrafficSaloon",
       traffic,
       trafficCar,
       6.3f,
       1.7f,
       silverBlue,
       {0.3f, 0.22f, 0.46f, BodyKind::Saloon},
       BarLayout::Slim},
      {"PoliceMuscle",
       muscle,
       v8,
       6.5f,
       1.6f,
       muscleLivery,
       {0.36f, 0.2f, 0.42f, BodyKind::Muscle},
       BarLayout::Pods},
      {"PoliceInterceptor",
       interceptor,
       pursuit,
       6.5f,
       1.6f,
       {kBlack, kWhite, kBlack},
       {0.3f, 0.2f, 0.5f},
       BarLayout::Slim},
      {"PoliceSupercar",
       supercar,
       highway,
       6.5f,
       1.5f,
       stealth,
       {0.34f, 0.2f, 0.4f, BodyKind::Wedge},
       BarLayout::Slim},
  };
}

// The definitions in the car table's order. A table name without a definition
// is a mistake in this file: it is logged and drives as the first car.
std::vector<PlayerCarDef> InTableOrder() {
  const std::vector<PlayerCarDef> defs = Definitions();
  std::vector<PlayerCarDef> out;
  for (const CarTableEntry& entry : CarTable::Entries()) {
    auto it = std::find_if(defs.begin(), defs.end(), [&entry](const PlayerCarDef& d) {
      return std::string_view(d.name) == entry.name;
    });
    if (it == defs.end()) {
      Log::Error(std::string("PlayerCars: no car named ") + entry.name + "; it drives as " +
                 defs.front().name);
      PlayerCarDef stand = defs.front();
      stand.name = entry.name;
      out.push_back(stand);
      continue;
    }
    out.push_back(*it);
  }
  return out;
}

}  // namespace

std::vector<Template> PlayerCars::Templates() {
  std::vector<Template> out;
  for (const PlayerCarDef& def : InTableOrder()) out.push_back(MakeCar(def));
  return out;
}

std::vector<Template> PlayerCars::DisplayTemplates() {
  std::vector<Template> out;
  for (const PlayerCarDef& def : InTableOrder()) out.push_back(MakeDisplayCar(def));
  return out;
}

}  // namespace pc
