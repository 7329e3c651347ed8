/*
 * Assembles a street scene in code for showing the renderer: road, buildings, canal, cars,
 * effects, sound, camera and HUD. Small helpers make meshes, boxes, cars and widgets, and
 * DemoScene::Build calls them in turn and hands references to the components that animate them. At
 * run time DemoCruise moves a car in Update and passes speed and steering to its DemoWheels, which
 * turn the wheels in LateUpdate, as the chase camera follows. The HUD shows fixed sample values.
 */
#include "tools/render-demo/DemoScene.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/audio/ProceduralClips.h"
#include "platform/core/Engine.h"
#include "platform/math/Mathf.h"
#include "platform/render/Render.h"
#include "platform/ui/UI.h"
#include "platform/vehicle/OnScreenControls.h"
#include "tools/render-demo/DemoPhysics.h"

namespace pc {

namespace {

using MaterialPtr = std::shared_ptr<Material>;

// Makes a new material on every call, even for a name used before. To share one, pass the returned
// pointer on.
MaterialPtr Mat(const std::string& name, Color color, ShaderKind kind = ShaderKind::Lit) {
  return std::make_shared<Material>(name, color, kind);
}

MaterialPtr Glow(const std::string& name, Color color) {
  auto m = Mat(name, color);
  m->emissionColor = color;
  return m;
}

// Triangles wound clockwise seen from the side `outward` points to.
void AddTriangle(MeshData& d, Vector3 a, Vector3 b, Vector3 c, const Vector3& outward) {
  // A negative dot product means the normal points away from `outward`, and swapping two corners
  // reverses it. For (0,0,0), (0,0,1), (1,0,0) the cross product is (0,1,0), so with up as outward
  // the order is kept.
  if (Vector3::Dot(Vector3::Cross(b - a, c - a), outward) < 0.0f) std::swap(b, c);
  // Taken again after the swap, so the stored normal agrees with the winding.
  Vector3 n = Vector3::Cross(b - a, c - a).normalized();
  uint32_t base = static_cast<uint32_t>(d.vertices.size());
  // Triangles do not share vertices, which gives each its own normal and keeps edges sharp. The
  // texture coordinates are simply x and z, so they do not vary with height on a vertical face.
  for (const Vector3& p : {a, b, c}) {
    d.vertices.push_back(p);
    d.normals.push_back(n);
    d.uvs.push_back({p.x, p.z});
  }
  d.indices.insert(d.indices.end(), {base, base + 1, base + 2});
}

// The corners must go round the outline in order, because the quad is split along the line from a
// to c.
void AddQuad(MeshData& d, Vector3 a, Vector3 b, Vector3 c, Vector3 e, const Vector3& outward) {
  AddTriangle(d, a, b, c, outward);
  AddTriangle(d, a, c, e, outward);
}

// A flat strip on the ground, facing up.
void AddGroundRect(MeshData& d, float x0, float z0, float x1, float z1, float y) {
  AddQuad(d, {x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, Vector3::up());
}

std::shared_ptr<Mesh> MeshFrom(MeshData data, const std::string& name) {
  auto mesh = std::make_shared<Mesh>(name);
  RenderDataResult r = mesh->SetData(std::move(data));
  // A failure is logged and the mesh is still returned, so callers do not get a null pointer.
  if (!r) Log::Error("Demo mesh " + name + ": " + r.error);
  return mesh;
}

// A wedge rising along +z: length along z, height at the far end.
std::shared_ptr<Mesh> Ramp(float width, float length, float height) {
  MeshData d;
  const float hw = width * 0.5f, hl = length * 0.5f;
  const Vector3 a(-hw, 0, -hl), b(hw, 0, -hl), c(hw, 0, hl), e(-hw, 0, hl);
  const Vector3 ct(hw, height, hl), et(-hw, height, hl);
  // A point inside the wedge. The direction from it to a face's middle points outwards, which lets
  // AddTriangle settle the winding. For the 7 m ramp 1.4 m high it is at y = 0.42, where the slope
  // above is at 0.91.
  const Vector3 center(0, height * 0.3f, hl * 0.3f);
  auto out = [&](Vector3 p, Vector3 q, Vector3 r) { return (p + q + r) / 3.0f - center; };
  AddQuad(d, a, b, ct, et, out(a, b, ct));  // slope
  AddQuad(d, e, c, ct, et, out(e, c, ct));  // back
  AddTriangle(d, b, c, ct, out(b, c, ct));  // right side
  AddTriangle(d, a, e, et, out(a, e, et));  // left side
  AddQuad(d, a, b, c, e, Vector3::down());  // bottom
  return MeshFrom(std::move(d), "Ramp");
}

// Position is local to the parent if there is one and in world space otherwise. It marks the
// centre of the box. Without a layer name the object keeps the layer it was created with.
SceneObject& Box(Scene& s, const std::string& name, Vector3 size, Vector3 pos, MaterialPtr mat,
                 SceneNode* parent = nullptr, const char* layer = nullptr) {
  SceneObject& o = s.CreateObject(name, parent);
  if (parent)
    o.node().SetLocalPosition(pos);
  else
    o.node().SetPosition(pos);
  o.AddComponent<MeshRenderer>(MeshBuilder::Box(size), std::move(mat));
  if (layer) o.SetLayer(std::string_view(layer));
  return o;
}

// Spins the wheels by the distance driven and turns the front ones by `steer`.
class DemoWheels : public Component {
 public:
  std::vector<Ref<SceneObject>> spinning;  // every wheel mesh
  std::vector<Ref<SceneObject>> steering;  // the front wheels' pivots
  float radius = 0.36f;
  float speed = 0.0f;  // [Units: m/s]
  float steer = 0.0f;  // [Units: degrees]

  // Runs after the Update calls, so it uses the speed and steering that DemoCruise set in the same
  // frame.
  void LateUpdate() override {
    // Distance over radius is the angle in radians: 8 m at 0.36 m is about 22.2 rad, or 1273
    // degrees. Radius must not be zero.
    mRoll += speed * Time::deltaTime() / radius * Mathf::Rad2Deg;
    for (auto& w : spinning)
      if (SceneObject* o = w.get()) o->node().SetLocalRotation(Quaternion::Euler(mRoll, 0, 0));
    for (auto& p : steering)
      if (SceneObject* o = p.get()) o->node().SetLocalRotation(Quaternion::Euler(0, steer, 0));
  }

 private:
  float mRoll = 0.0f;
};

// Drives along +z, weaving a little, and starts over at the end of the street.
class DemoCruise : public Component {
 public:
  float speed = 8.0f;  // [Units: m/s]
  float weave = 0.0f;  // [Units: m] side-to-side amplitude
  float startZ = -40.0f;
  float endZ = 200.0f;
  float laneX = 1.75f;

  void Update() override {
    mTravel += speed * Time::deltaTime();
    // Wraps the distance into the stretch from startZ to endZ, which must differ: with the
    // defaults, 250 m travelled gives z = -30.
    float z = startZ + std::fmod(mTravel, endZ - startZ);
    // Taken from the total distance and not from z, so the weave does not jump when the car starts
    // over.
    float phase = mTravel * 0.08f;
    float x = laneX + weave * std::sin(phase);
    // The slope of the sideways curve gives the heading: with a weave of 0.6 it is at most 0.048,
    // about 2.7 degrees. Changing the 0.08 above means changing it here too, or the car would
    // slide sideways.
    float heading = std::atan2(weave * 0.08f * std::cos(phase), 1.0f) * Mathf::Rad2Deg;
    node().SetPositionAndRotation({x, 0.0f, z}, Quaternion::Euler(0, heading, 0));
    if (DemoWheels* w = owner().GetComponent<DemoWheels>()) {
      w->speed = speed;
      // Four times the heading, so the front wheels turn visibly: 2.7 degrees becomes about 11.
      w->steer = heading * 4.0f;
    }
    if (AudioSource* engine = owner().GetComponent<AudioSource>())
      engine->SetPitch(1.0f + 0.6f * (0.5f + 0.5f * std::sin(mTravel * 0.1f)));
  }

 private:
  float mTravel = 0.0f;
};

// Follows a node from behind and above.
class DemoChaseView : public Component {
 public:
  Ref<SceneObject> target;
  Vector3 offset{0.0f, 3.4f, -9.0f};

  // Follows in LateUpdate, after the target has moved; in Update it could trail a frame behind.
  void LateUpdate() override {
    SceneObject* t = target.get();
    if (!t) return;
    const Vector3 eye = t->node().TransformPoint(offset);
    // Aims 8 m ahead of the target and 1 m up, so the road in front is in view, not just the car.
    const Vector3 look = t->node().TransformPoint({0.0f, 1.0f, 8.0f});
    node().SetPositionAndRotation(eye, Quaternion::LookRotation(look - eye));
  }
};

// Alternates the two halves of the light bar.
class DemoLightBar : public Component {
 public:
  std::vector<Ref<LensFlare>> red, blue;
  MaterialPtr redLens, blueLens;
  float period = 0.35f;  // [Units: s]

  void Update() override {
    mTimer += Time::deltaTime();
    if (mTimer < period) return;
    // Subtracting the period keeps the remainder, so the rhythm does not drift with the frame
    // rate. There is one switch per frame at most.
    mTimer -= period;
    mRedOn = !mRedOn;
    for (auto& f : red)
      if (LensFlare* l = f.get()) l->brightness = mRedOn ? 0.8f : 0.0f;
    for (auto& f : blue)
      if (LensFlare* l = f.get()) l->brightness = mRedOn ? 0.0f : 0.8f;
    // These are the materials of the two lamp boxes, so changing them here changes what is drawn.
    // Both pointers must be set before the first switch.
    redLens->emissionColor = mRedOn ? Color(1.0f, 0.1f, 0.1f) : Color(0.15f, 0.0f, 0.0f);
    blueLens->emissionColor = mRedOn ? Color(0.0f, 0.0f, 0.15f) : Color(0.1f, 0.3f, 1.0f);
  }

 private:
  float mTimer = 0.0f;
  bool mRedOn = true;
};

// Sparks every so often, as a scraped barrier throws them.
class DemoSparkBursts : public Component {
 public:
  float every = 0.8f;
  void Update() override {
    mTimer += Time::deltaTime();
    if (mTimer < every) return;
    // Starts again from zero, so bursts are never closer together than `every`.
    mTimer = 0.0f;
    if (ParticleSystem* ps = owner().GetComponent<ParticleSystem>()) ps->Emit(40);
  }

 private:
  float mTimer = 0.0f;
};

struct CarLook {
  std::string name;
  Vector3 bodySize;
  Color body;
  // A second block: a cabin on top (cars) or a cargo box behind (trucks).
  Vector3 topSize;
  // From the middle of the body's top face to the centre of the second block. A y of half its
  // height sets it flush on the body: 0.3 for the 0.6 m cabin of the police car.
  Vector3 topOffset;
  Color top;
  float wheelBase;
};

// Builds a car from a body, a second block, four wheels and four lamps, all below one root node at
// ground level. The optional vectors receive the wheels and the front pivots for DemoWheels. A
// body material replaces the paint of both blocks.
SceneObject& Car(Scene& s, const CarLook& look, Vector3 pos, float yaw,
                 std::vector<Ref<SceneObject>>* wheelsOut = nullptr,
                 std::vector<Ref<SceneObject>>* pivotsOut = nullptr, MaterialPtr bodyMaterial = nullptr) {
  SceneObject& car = s.CreateObject(look.name);
  car.SetLayer(std::string_view("AI"));
  car.node().SetPositionAndRotation(pos, Quaternion::Euler(0, yaw, 0));
  const float wheelR = 0.36f;
  auto body = bodyMaterial ? bodyMaterial : Mat(look.name + "Paint", look.body);
  // The body's underside is at axle height, so the lower half of the wheels shows beneath it.
  Box(s, "Body", look.bodySize, {0, wheelR + look.bodySize.y * 0.5f, 0}, body, &car.node());
  Box(s, "Top", look.topSize, look.topOffset + Vector3(0, wheelR + look.bodySize.y, 0),
      bodyMaterial ? bodyMaterial : Mat(look.name + "Top", look.top), &car.node());
  auto tyre = Mat("Tyre", Color(0.08f, 0.08f, 0.09f));
  auto tyreMesh = MeshBuilder::Cylinder(wheelR, 0.26f, 18, Axis::X);
  auto rimMesh = MeshBuilder::Box({0.27f, 0.34f, 0.08f});
  auto rim = Mat("Rim", Color(0.7f, 0.7f, 0.72f));
  const float hx = look.bodySize.x * 0.5f - 0.05f;
  const float hz = look.wheelBase * 0.5f;
  int index = 0;
  // Front wheels come first, so indices 0 and 1 are the front pair.
  for (float z : {hz, -hz})
    for (float x : {-hx, hx}) {
      // The pivot takes the steering and the wheel below it the rolling. With both on one node
      // each would overwrite the other's rotation.
      SceneObject& pivot = s.CreateObject("WheelPivot" + std::to_string(index), &car.node());
      pivot.node().SetLocalPosition({x, wheelR, z});
      SceneObject& wheel = s.CreateObject("Wheel" + std::to_string(index), &pivot.node());
      wheel.AddComponent<MeshRenderer>(tyreMesh, tyre);
      wheel.SetLayer(std::string_view("Wheel"));
      // A spoke so the turning shows.
      SceneObject& spoke = s.CreateObject("Spoke", &wheel.node());
      spoke.AddComponent<MeshRenderer>(rimMesh, rim);
      if (wheelsOut) wheelsOut->emplace_back(&wheel);
      if (pivotsOut && z > 0) pivotsOut->emplace_back(&pivot);
      ++index;
    }
  // Lamps front and back.
  const float front = look.bodySize.z * 0.5f + 0.01f;
  const float lampY = wheelR + look.bodySize.y * 0.65f;
  for (float x : {-hx + 0.25f, hx - 0.25f}) {
    Box(s, "HeadLamp", {0.35f, 0.14f, 0.04f}, {x, lampY, front}, Glow("HeadLamp", Color(1.0f, 0.95f, 0.8f)),
        &car.node());
    Box(s, "TailLamp", {0.35f, 0.14f, 0.04f}, {x, lampY, -front}, Glow("TailLamp", Color(0.7f, 0.05f, 0.05f)),
        &car.node());
  }
  return car;
}

ParticleSystem& Effect(Scene& s, const std::string& name, SceneNode* parent, Vector3 localPos) {
  SceneObject& o = s.CreateObject(name, parent);
  o.node().SetLocalPosition(localPos);
  // Sets the world rotation, so effects on the wreck rise straight up although the wreck itself is
  // turned.
  o.node().SetRotation(Quaternion::Euler(-90, 0, 0));  // +z points up: effects rise
  return o.AddComponent<ParticleSystem>();
}

UIRect& Widget(Scene& s, const std::string& name, SceneNode* parent, Vector2 anchor, Vector2 size,
               Vector2 offset = {}) {
  SceneObject& o = s.CreateObject(name, parent);
  o.SetLayer(std::string_view("UI"));
  UIRect& r = o.AddComponent<UIRect>();
  r.SetAnchored(anchor, size, offset);
  return r;
}

UIText& Label(Scene& s, const std::string& name, SceneNode* parent, Vector2 anchor, Vector2 size,
              Vector2 offset, const std::string& text, int fontSize, TextAnchor align) {
  UIRect& r = Widget(s, name, parent, anchor, size, offset);
  UIText& t = r.owner().AddComponent<UIText>(text);
  t.fontSize = fontSize;
  t.alignment = align;
  return t;
}

UIButton& Button(Scene& s, const std::string& name, SceneNode* parent, Vector2 anchor, Vector2 size,
                 Vector2 offset, const std::string& caption, Color color) {
  UIRect& r = Widget(s, name, parent, anchor, size, offset);
  UIImage& image = r.owner().AddComponent<UIImage>();
  image.sprite = "button";
  image.color = color;
  UIButton& b = r.owner().AddComponent<UIButton>();
  UIRect& label = Widget(s, "Label", &r.node(), {0.5f, 0.5f}, size);
  label.SetStretched();
  UIText& t = label.owner().AddComponent<UIText>(caption);
  // The caption scales with the button height: 110 gives a font size of 46.
  t.fontSize = static_cast<int>(size.y * 0.42f);
  // The name is captured by value because the listener outlives this call.
  b.onClick.AddListener("Log." + name, [name] { Log::Info("Pressed " + name); });
  return b;
}

// Lays out the panels, buttons and dial over the whole screen. Child widgets are placed relative
// to their panel, so moving a panel takes its contents along.
void BuildHud(Scene& s) {
  SceneObject& hud = s.CreateObject("HUD");
  hud.SetLayer(std::string_view("UI"));
  hud.AddComponent<UIRect>().SetStretched();
  hud.AddComponent<UIPanel>();
  SceneNode* root = &hud.node();

  // Cash and fuel, top left.
  UIRect& info = Widget(s, "InfoPanel", root, {0, 1}, {470, 190}, {30, -30});
  info.owner().AddComponent<UIPanel>().background = Color(0.0f, 0.0f, 0.0f, 0.45f);
  Label(s, "CashText", &info.node(), {0, 1}, {420, 70}, {24, -14}, "$ 12,500", 58, TextAnchor::UpperLeft)
      .color = Color(0.45f, 1.0f, 0.45f);
  Label(s, "FuelLabel", &info.node(), {0, 0}, {120, 40}, {24, 72}, "FUEL", 30, TextAnchor::MiddleLeft);
  UIRect& gaugeBack = Widget(s, "FuelGaugeBack", &info.node(), {0, 0}, {290, 34}, {150, 75});
  gaugeBack.owner().AddComponent<UIImage>().color = Color(0.15f, 0.15f, 0.15f, 0.9f);
  UIRect& gauge = Widget(s, "FuelGauge", &gaugeBack.node(), {0.5f, 0.5f}, {290, 34});
  gauge.SetStretched(4.0f);
  UIImage& fill = gauge.owner().AddComponent<UIImage>();
  fill.type = ImageType::Filled;
  fill.fillMethod = FillMethod::Horizontal;
  // The fill covers the back plate by this share, here 62 percent from end to end.
  fill.SetFillAmount(0.62f);
  fill.color = Color(0.95f, 0.78f, 0.15f);
  Label(s, "FuelText", &info.node(), {0, 0}, {290, 34}, {150, 28}, "74 s left", 26, TextAnchor::MiddleLeft);

  // Buttons, top right.
  Button(s, "PauseButton", root, {1, 1}, {110, 110}, {-30, -30}, "II", Color(0.1f, 0.1f, 0.12f, 0.7f));
  Button(s, "CameraButton", root, {1, 1}, {110, 110}, {-160, -30}, "CAM", Color(0.1f, 0.1f, 0.12f, 0.7f));
  Button(s, "SirenButton", root, {1, 1}, {110, 110}, {-290, -30}, "(( ))", Color(0.75f, 0.1f, 0.1f, 0.8f));
  UIButton& reset =
      Button(s, "ResetButton", root, {1, 1}, {110, 110}, {-420, -30}, "R", Color(0.1f, 0.1f, 0.12f, 0.7f));
  // Keeps one button disabled among the active ones, so both states can be seen.
  reset.interactable = false;

  // Speed and revs, bottom centre.
  UIRect& dial = Widget(s, "RevDial", root, {0.5f, 0}, {170, 170}, {0, 30});
  UIImage& dialBack = dial.owner().AddComponent<UIImage>();
  dialBack.sprite = "dial";
  dialBack.color = Color(0.0f, 0.0f, 0.0f, 0.5f);
  UIRect& revs = Widget(s, "Revs", &dial.node(), {0.5f, 0.5f}, {150, 150});
  UIImage& revFill = revs.owner().AddComponent<UIImage>();
  revFill.type = ImageType::Filled;
  revFill.fillMethod = FillMethod::Radial360;
  revFill.fillOrigin = 0;
  revFill.SetFillAmount(0.68f);
  revFill.color = Color(1.0f, 0.45f, 0.1f, 0.9f);
  // The hub covers the middle of the 150 wide rev disc and leaves a ring 20 wide showing. It has
  // to come after the disc to lie on top of it.
  UIRect& hub = Widget(s, "Hub", &dial.node(), {0.5f, 0.5f}, {110, 110});
  UIImage& hubImage = hub.owner().AddComponent<UIImage>();
  hubImage.sprite = "dial";
  hubImage.color = Color(0.05f, 0.05f, 0.06f, 0.95f);
  Label(s, "SpeedText", &hub.node(), {0.5f, 0.5f}, {110, 110}, {}, "87\nkm/h", 34, TextAnchor::MiddleCenter);

  // A stunt message, top centre.
  Label(s, "StuntText", root, {0.5f, 1}, {900, 90}, {0, -40}, "JUMP 24.3 m", 64, TextAnchor::MiddleCenter)
      .color = Color(1.0f, 0.9f, 0.2f);
}

}  // namespace

// Creates the whole scene once. `view` picks one of the fixed cameras by name; with any other text
// the camera chases the police car.
void DemoScene::Build(Scene& s, const std::string& view) {
  // Ground and street.
  SceneObject& ground = s.CreateObject("Ground");
  ground.SetLayer(std::string_view("Ground"));
  // Two centimetres below the road at y = 0, so the grass does not show through it.
  ground.node().SetPosition({0, -0.02f, 0});
  ground.AddComponent<MeshRenderer>(MeshBuilder::Plane(1200, 1200, 4),
                                    Mat("Grass", Color(0.32f, 0.42f, 0.24f)));
  SceneObject& groundCollider = s.CreateObject("GroundCollider");
  // One metre thick and centred at -0.5, so its top is level with the road.
  groundCollider.node().SetPosition({0, -0.5f, 0});
  DemoPhysics::AddGround(groundCollider, {1200, 1, 1200});

  MeshData road;
  // 14 m wide, which makes four lanes of 3.5 m with their centres at 1.75 and 5.25 to either side.
  // The cars below use these values.
  AddGroundRect(road, -7.0f, -300.0f, 7.0f, 500.0f, 0.0f);
  SceneObject& roadObj = s.CreateObject("Road");
  roadObj.SetLayer(std::string_view("Road"));
  roadObj.AddComponent<MeshRenderer>(MeshFrom(std::move(road), "Road"),
                                     Mat("Asphalt", Color(0.2f, 0.2f, 0.22f)));

  MeshData dashes, centre;
  // Dashes of 4 m with gaps of 5 m, on the lines between the two lanes of each direction.
  for (float z = -300.0f; z < 500.0f; z += 9.0f)
    for (float x : {-3.5f, 3.5f}) AddGroundRect(dashes, x - 0.08f, z, x + 0.08f, z + 4.0f, 0.0f);
  for (float x : {-0.18f, 0.18f}) AddGroundRect(centre, x - 0.07f, -300.0f, x + 0.07f, 500.0f, 0.0f);
  SceneObject& marks = s.CreateObject("LaneMarkings");
  marks.SetLayer(std::string_view("Road"));
  marks.AddComponent<MeshRenderer>(
      MeshFrom(std::move(dashes), "Dashes"),
      Mat("LaneWhite", Color(0.95f, 0.95f, 0.92f, 0.9f), ShaderKind::LaneMarking));
  SceneObject& centreLine = s.CreateObject("CentreLine");
  centreLine.SetLayer(std::string_view("Road"));
  centreLine.AddComponent<MeshRenderer>(
      MeshFrom(std::move(centre), "Centre"),
      Mat("LaneYellow", Color(0.95f, 0.75f, 0.1f, 0.9f), ShaderKind::LaneMarking));

  auto pavement = Mat("Pavement", Color(0.62f, 0.6f, 0.57f));
  auto kerb = Mat("Kerb", Color(0.78f, 0.77f, 0.74f));
  for (float side : {-1.0f, 1.0f}) {
    // Covers x = 7 to 11 beside the road. A length of 800 centred at z = 100 matches the road's
    // run from -300 to 500.
    Box(s, "Pavement", {4.0f, 0.15f, 800.0f}, {side * 9.0f, 0.075f, 100.0f}, pavement, nullptr, "Sidewalk");
    Box(s, "Kerb", {0.25f, 0.18f, 800.0f}, {side * 7.1f, 0.09f, 100.0f}, kerb, nullptr, "Sidewalk");
  }

  // Buildings along both sides, a canal on the right where the street opens up.
  const Color facades[] = {{0.72f, 0.66f, 0.58f}, {0.55f, 0.6f, 0.68f}, {0.78f, 0.74f, 0.66f},
                           {0.6f, 0.42f, 0.36f},  {0.45f, 0.5f, 0.52f}, {0.82f, 0.8f, 0.78f}};
  auto roof = Mat("Roof", Color(0.25f, 0.25f, 0.27f));
  int n = 0;
  for (float side : {-1.0f, 1.0f})
    for (float z = -60.0f; z < 420.0f; z += 26.0f, ++n) {
      if (side > 0 && z > 40.0f && z < 120.0f) continue;  // the canal
      // Remainders give varied but repeatable sizes: n = 3 gives a width of 17, a height of 20 and
      // a depth of 23. Depth stays at 25 or less, so neighbours 26 m apart do not touch.
      const float width = 14.0f + static_cast<float>((n * 7) % 9);
      const float height = 9.0f + static_cast<float>((n * 13) % 28);
      const float depth = 20.0f + static_cast<float>((n * 5) % 6);
      // Puts the street face at 11.5 m whatever the width, half a metre behind the pavement.
      const float x = side * (11.5f + width * 0.5f);
      SceneObject& b = Box(s, "Building" + std::to_string(n), {width, height, depth}, {x, height * 0.5f, z},
                           Mat("Facade" + std::to_string(n % 6), facades[n % 6]), nullptr, "Buildings");
      Box(s, "RoofEdge", {width + 0.6f, 0.5f, depth + 0.6f}, {0, height * 0.5f + 0.25f, 0}, roof, &b.node(),
          "Buildings");
      // Rows of dark windows on the street side.
      auto glass = Mat("Window", Color(0.16f, 0.2f, 0.26f));
      // Counts in heights above the ground, while the position below is relative to the building's
      // centre, hence the subtraction. A 20 m building gets five rows, from 3 m to 17 m.
      for (float wy = 3.0f; wy < height - 2.0f; wy += 3.5f)
        Box(s, "Windows", {0.1f, 1.6f, depth * 0.8f}, {-side * (width * 0.5f + 0.05f), wy - height * 0.5f, 0},
            glass, &b.node(), "Buildings");
    }
  SceneObject& water = s.CreateObject("Canal");
  water.SetLayer(std::string_view("Water"));
  // Slightly above the grass, so the water is what shows. The plane spans x = 11 to 69 and z = 42
  // to 118.
  water.node().SetPosition({40.0f, 0.05f, 80.0f});
  water.AddComponent<MeshRenderer>(MeshBuilder::Plane(58.0f, 76.0f, 8),
                                   Mat("Water", Color(0.12f, 0.3f, 0.42f, 0.88f), ShaderKind::Water));

  // A ramp on the left lane, and a few props.
  SceneObject& ramp = s.CreateObject("Ramp");
  ramp.SetLayer(std::string_view("Ramp"));
  ramp.node().SetPosition({-4.2f, 0.0f, 34.0f});
  // Occupies x = -6.2 to -2.2 and rises from z = 30.5 to z = 37.5.
  ramp.AddComponent<MeshRenderer>(Ramp(4.0f, 7.0f, 1.4f), Mat("RampPaint", Color(0.85f, 0.45f, 0.1f)));
  for (int i = 0; i < 6; ++i)
    Box(s, "Cone", {0.35f, 0.7f, 0.35f},
        {-6.2f + 0.1f * static_cast<float>(i), 0.35f, 8.0f + 2.5f * static_cast<float>(i)},
        Mat("ConeOrange", Color(1.0f, 0.35f, 0.05f)), nullptr, "Props");

  // The police car: white with a dark stripe, a light bar with two flares.
  CarLook police{"PoliceCar",
                 {1.85f, 0.72f, 4.6f},
                 {0.95f, 0.95f, 0.96f},
                 {1.6f, 0.6f, 2.2f},
                 {0, 0.3f, -0.2f},
                 {0.12f, 0.14f, 0.18f},
                 2.7f};
  std::vector<Ref<SceneObject>> wheels, pivots;
  SceneObject& car = Car(s, police, {1.75f, 0, -40.0f}, 0.0f, &wheels, &pivots);
  // Replaces the "AI" layer that Car gives to every car it builds.
  car.SetLayer(std::string_view("Player"));
  // 2 cm wider than the body, so it stands out by 1 cm on each side. Its height is the axle height
  // plus half the body height.
  Box(s, "Stripe", {1.87f, 0.22f, 3.0f}, {0, 0.36f + 0.36f, 0}, Mat("PoliceBlue", Color(0.05f, 0.12f, 0.4f)),
      &car.node());
  // Wheel radius, body height and cabin height add up to the roof at 1.68; the last 0.08 lifts the
  // bar's centre above it. The sum repeats numbers of the car's description and must change with
  // them.
  const float barY = 0.36f + 0.72f + 0.6f + 0.08f;
  Box(s, "LightBarBase", {1.3f, 0.1f, 0.3f}, {0, barY, -0.2f}, Mat("BarBlack", Color(0.05f, 0.05f, 0.05f)),
      &car.node());
  // The same pointers go to the lamp boxes and to DemoLightBar, which is how its changes reach the
  // drawn lamps.
  auto redLens = Glow("RedLens", Color(1.0f, 0.1f, 0.1f));
  auto blueLens = Glow("BlueLens", Color(0.1f, 0.3f, 1.0f));
  Box(s, "RedLight", {0.55f, 0.14f, 0.26f}, {-0.33f, barY + 0.11f, -0.2f}, redLens, &car.node());
  Box(s, "BlueLight", {0.55f, 0.14f, 0.26f}, {0.33f, barY + 0.11f, -0.2f}, blueLens, &car.node());
  DemoLightBar& bar = car.AddComponent<DemoLightBar>();
  bar.redLens = redLens;
  bar.blueLens = blueLens;
  for (float x : {-0.33f, 0.33f}) {
    SceneObject& f = s.CreateObject(x < 0 ? "RedFlare" : "BlueFlare", &car.node());
    f.node().SetLocalPosition({x, barY + 0.12f, -0.2f});
    LensFlare& flare = f.AddComponent<LensFlare>();
    flare.fadeSpeed = 12.0f;
    flare.color = x < 0 ? Color(1.0f, 0.15f, 0.1f) : Color(0.15f, 0.35f, 1.0f);
    // Red starts lit and blue dark, matching the initial state of DemoLightBar.
    flare.brightness = x < 0 ? 0.8f : 0.0f;
    (x < 0 ? bar.red : bar.blue).emplace_back(&flare);
  }
  DemoWheels& carWheels = car.AddComponent<DemoWheels>();
  carWheels.spinning = wheels;
  carWheels.steering = pivots;
  // Start, end and lane keep their defaults, which agree with the position passed to Car, so the
  // car does not jump on its first update.
  DemoCruise& cruise = car.AddComponent<DemoCruise>();
  cruise.speed = 8.0f;
  cruise.weave = 0.6f;
  AudioSource& engine = car.AddComponent<AudioSource>(ProceduralClips::Get(ProceduralClip::Engine));
  engine.loop = true;
  engine.SetVolume(0.5f);
  // The siren sits on a child of its own. DemoCruise changes the pitch of the audio source it
  // finds on the car, and that has to be the engine.
  SceneObject& siren = s.CreateObject("Siren", &car.node());
  AudioSource& sirenSound = siren.AddComponent<AudioSource>(ProceduralClips::Get(ProceduralClip::Siren));
  sirenSound.loop = true;
  sirenSound.SetVolume(0.35f);

  // Traffic: distinct colours and shapes, some parked, some driving.
  const CarLook looks[] = {
      {"Sedan",
       {1.8f, 0.7f, 4.4f},
       {0.7f, 0.08f, 0.08f},
       {1.55f, 0.55f, 2.1f},
       {0, 0.27f, -0.2f},
       {0.15f, 0.16f, 0.2f},
       2.6f},
      {"Taxi",
       {1.8f, 0.72f, 4.5f},
       {0.98f, 0.78f, 0.05f},
       {1.55f, 0.58f, 2.2f},
       {0, 0.29f, -0.1f},
       {0.2f, 0.2f, 0.22f},
       2.7f},
      {"Van",
       {2.0f, 1.5f, 5.0f},
       {0.2f, 0.5f, 0.3f},
       {1.9f, 0.4f, 3.2f},
       {0, 0.2f, -0.6f},
       {0.2f, 0.5f, 0.3f},
       3.2f},
      {"Truck",
       {2.3f, 1.3f, 2.2f},
       {0.15f, 0.3f, 0.7f},
       {2.4f, 2.2f, 5.2f},
       {0, 0.45f, -3.6f},
       {0.85f, 0.85f, 0.85f},
       2.2f},
      {"Hatch",
       {1.7f, 0.75f, 3.8f},
       {0.2f, 0.55f, 0.85f},
       {1.5f, 0.62f, 2.0f},
       {0, 0.31f, -0.5f},
       {0.12f, 0.14f, 0.16f},
       2.4f},
  };
  const Vector3 spots[] = {{-1.75f, 0, -20.0f}, {5.25f, 0, -10.0f}, {-5.25f, 0, 5.0f},
                           {1.75f, 0, 22.0f},   {-1.75f, 0, 45.0f}, {5.25f, 0, 60.0f}};
  for (int i = 0; i < 6; ++i) {
    // Six spots share five looks, so the last one is a second sedan.
    const CarLook& look = looks[i % 5];
    const bool oncoming = spots[i].x < 0;
    std::vector<Ref<SceneObject>> w, p;
    SceneObject& t = Car(s, look, spots[i], oncoming ? 180.0f : 0.0f, &w, &p);
    // Oncoming cars get no driving components and stay parked. DemoCruise moves along +z and would
    // drive them backwards.
    if (!oncoming) {
      DemoWheels& tw = t.AddComponent<DemoWheels>();
      tw.spinning = w;
      tw.steering = p;
      DemoCruise& c = t.AddComponent<DemoCruise>();
      // The driving cars have i = 1, 3 and 5, so they run at 7, 9 and 11 m/s.
      c.speed = 6.0f + static_cast<float>(i);
      c.laneX = spots[i].x;
      // Starting from its own spot keeps the car where it was placed, and it returns there after
      // 300 m.
      c.startZ = spots[i].z;
      c.endZ = spots[i].z + 300.0f;
    }
  }

  // A burnt wreck on the pavement, smoking and burning.
  auto burnt = Mat("BurntMaterial", Color(0.25f, 0.22f, 0.2f));
  // Uses the sedan's shape with one burnt material for body and top. The y of 0.15 sets it on top
  // of the pavement.
  SceneObject& wreck = Car(s, looks[0], {8.3f, 0.15f, 12.0f}, 70.0f, nullptr, nullptr, burnt);
  ParticleSystem& smoke = Effect(s, "Smoke", &wreck.node(), {0, 1.4f, 0});
  smoke.main.startColor = Color(0.22f, 0.22f, 0.23f, 0.55f);
  smoke.main.startLifetime = 4.0f;
  smoke.main.startSpeed = 2.2f;
  smoke.main.startSize = 1.8f;
  smoke.main.simulationSpace = ParticleSystemSimulationSpace::World;
  // With a lifetime of 4 s this keeps about 56 puffs in the air.
  smoke.emission.rateOverTime = 14.0f;
  smoke.shape.angle = 12.0f;
  smoke.shape.radius = 0.5f;
  ParticleSystem& fire = Effect(s, "Fire", &wreck.node(), {0, 1.1f, 0.4f});
  fire.main.startColor = Color(1.0f, 0.5f, 0.12f, 0.8f);
  fire.main.startLifetime = 0.7f;
  fire.main.startSpeed = 2.5f;
  fire.main.startSize = 0.9f;
  // Short-lived particles need a higher rate: 40 per second over 0.7 s is about 28 at once.
  fire.emission.rateOverTime = 40.0f;
  fire.shape.angle = 15.0f;
  fire.shape.radius = 0.45f;
  AudioSource& crackle = wreck.AddComponent<AudioSource>(ProceduralClips::Get(ProceduralClip::Fire));
  crackle.loop = true;
  crackle.spatialBlend = 1.0f;

  // Sparks off the kerb ahead.
  SceneObject& sparkAt = s.CreateObject("SparkPoint");
  sparkAt.node().SetPositionAndRotation({-6.8f, 0.4f, 15.0f}, Quaternion::Euler(-50, 60, 0));
  ParticleSystem& sparks = sparkAt.AddComponent<ParticleSystem>();
  sparks.main.startColor = Color(1.0f, 0.85f, 0.35f);
  sparks.main.startLifetime = 0.6f;
  sparks.main.startSpeed = 7.0f;
  sparks.main.startSize = 0.12f;
  sparks.main.gravityModifier = 1.0f;
  sparks.main.simulationSpace = ParticleSystemSimulationSpace::World;
  // No steady stream; the sparks come from Emit calls alone.
  sparks.emission.rateOverTime = 0.0f;
  sparks.shape.angle = 35.0f;
  sparks.shape.radius = 0.1f;
  sparkAt.AddComponent<DemoSparkBursts>();
  // The first burst, since DemoSparkBursts waits a full interval before its own.
  sparks.Emit(40);

  // An explosion still glowing further up the street.
  SceneObject& boomAt = s.CreateObject("Explosion");
  boomAt.node().SetPositionAndRotation({-9.0f, 1.0f, 70.0f}, Quaternion::Euler(-90, 0, 0));
  ParticleSystem& boom = boomAt.AddComponent<ParticleSystem>();
  boom.main.startColor = Color(1.0f, 0.55f, 0.15f, 0.9f);
  boom.main.startLifetime = 1.2f;
  boom.main.startSpeed = 5.0f;
  boom.main.startSize = 2.6f;
  boom.main.duration = 1.5f;
  boom.emission.rateOverTime = 0.0f;
  // A burst of 60 at time 0 replaces the steady rate.
  boom.emission.bursts = {{0.0f, 60}};
  boom.shape.angle = 80.0f;

  // A crate that falls and tumbles, drawn between physics steps.
  SceneObject& crate = Box(s, "Crate", {1.0f, 1.0f, 1.0f}, {5.0f, 7.0f, -18.0f},
                           Mat("Crate", Color(0.6f, 0.42f, 0.22f)), nullptr, "Props");
  // The same point as the box's position above. The drop component moves the crate there on start,
  // so different values would make it jump.
  DemoPhysics::MakeTumbling(crate, {5.0f, 7.0f, -18.0f});

  // The camera, chasing the police car.
  SceneObject& camObj = s.CreateObject("MainCamera");
  camObj.SetTag("MainCamera");
  Camera& cam = camObj.AddComponent<Camera>();
  cam.fieldOfView = 55.0f;
  cam.farClipPlane = 600.0f;
  cam.nearClipPlane = 0.3f;
  cam.clearColor = Color(0.36f, 0.55f, 0.82f);
  // The layer number is used directly as an index, so both layer names must be known by now. Props
  // vanish beyond 120 m and buildings beyond 450 m, well before the far plane at 600.
  cam.layerCullDistances[static_cast<size_t>(Layers::NameToLayer("Props"))] = 120.0f;
  cam.layerCullDistances[static_cast<size_t>(Layers::NameToLayer("Buildings"))] = 450.0f;
  camObj.AddComponent<AudioListener>();
  struct FixedView {
    const char* name;
    Vector3 eye, look;
  };
  const FixedView views[] = {{"wreck", {2.0f, 2.2f, 2.0f}, {8.3f, 1.0f, 12.0f}},
                             {"canal", {-4.0f, 9.0f, 30.0f}, {30.0f, 0.0f, 80.0f}},
                             {"ramp", {1.5f, 2.2f, 24.0f}, {-4.2f, 0.6f, 34.0f}},
                             {"street", {0.0f, 40.0f, -70.0f}, {0.0f, 0.0f, 0.0f}}};
  bool fixed = false;
  for (const FixedView& v : views)
    if (view == v.name) {
      // The rotation looks from the eye towards the target point, so a view is described by two
      // positions.
      camObj.node().SetPositionAndRotation(v.eye, Quaternion::LookRotation(v.look - v.eye));
      fixed = true;
    }
  // A fixed view gets no chase component, which would move the camera again in each LateUpdate.
  if (!fixed) camObj.AddComponent<DemoChaseView>().target = Ref<SceneObject>(&car);

  SceneObject& controls = s.CreateObject("DrivingControls");
  controls.AddComponent<OnScreenControls>();

  BuildHud(s);
}

}  // namespace pc
