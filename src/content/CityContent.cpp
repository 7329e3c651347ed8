/*
 * Turns a loaded city map into scene objects under one "City" root, group by group, and returns
 * pointers to what it placed. BuildCity drives the work: most map records go through an Add
 * function that places an object and gives it a collider and, for what is seen, a mesh. Colours
 * come from one Palette that lives for the length of the build, so equal names share a material.
 * Junction corners are first collected and then merged into one mesh, and the prop registry is
 * filled only after the props stand. The remaining functions find and load the map file, set the
 * camera's draw distances and register the prop operations.
 */
#include "content/CityContent.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "city/CityMeshBuilder.h"
#include "content/CityNavigation.h"
#include "content/Looks.h"
#include "platform/core/Operations.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/math/Quaternion.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshBuilder.h"
#include "platform/render/MeshRenderer.h"
#include "props/LimitRenderDistance.h"
#include "props/UnfreezeManager.h"
#include "props/UnfreezeOnCollision.h"
#include "traffic/LaneNetworkBuilder.h"

#ifndef PC_ASSET_DIR_DEFAULT
// A relative path, so without the environment variable or a build-time define the folder is looked
// up from the working directory.
#define PC_ASSET_DIR_DEFAULT "assets"
#endif

namespace pc {

namespace {

// [Units: m] The trigger reaches 1.5 - 0.6 = 0.9 m past the coin's edge, so a car need not hit the
// coin itself.
constexpr float kPickupRadius = 1.5f;
constexpr float kPickupCoinRadius = 0.6f;

// [Units: kg] What a knocked prop weighs against the car.
constexpr float kConeMass = 4.0f;
constexpr float kBarrelMass = 25.0f;
// Also the mass of a prop whose kind is neither "cone" nor "barrel", as such props are built as
// crates.
constexpr float kCrateMass = 15.0f;

// [Units: m] How far the driving camera draws each kind of city object: the
// blocks stay on the skyline across most of the city, small things go well
// before they would shrink to a few pixels.
const LayerRenderLimitData kDrawDistances[] = {
    {"Buildings", 450.0f},
    {"Props", 120.0f},
    {"Pickup", 150.0f},
};

// The city's paint, one shared material per kind of surface.
class Palette {
 public:
  // A kind missing from the table turns mid grey instead of failing. It still gets a material
  // named after itself, so two unknown kinds look alike but are not shared.
  std::shared_ptr<Material> Surface(const std::string& kind) {
    static const std::map<std::string, Color> colours = {
        {"road", {0.22f, 0.22f, 0.24f}},    {"junction", {0.24f, 0.24f, 0.26f}},
        {"pavement", {0.5f, 0.49f, 0.47f}}, {"lawn", {0.24f, 0.48f, 0.2f}},
        {"ground", {0.3f, 0.42f, 0.22f}},   {"quay", {0.55f, 0.5f, 0.42f}},
        {"pier", {0.45f, 0.35f, 0.25f}},
    };
    auto it = colours.find(kind);
    return Get("City " + kind, it != colours.end() ? it->second : Color{0.5f, 0.5f, 0.5f}, ShaderKind::Lit);
  }
  std::shared_ptr<Material> Marking() {
    return Get("City marking", {0.95f, 0.95f, 0.9f}, ShaderKind::LaneMarking);
  }
  // The name is the only key: colour and shader count on the first call alone. A later call with
  // the same name and another colour gets the first material back, so a new look needs a new name.
  std::shared_ptr<Material> Get(const std::string& name, Color colour, ShaderKind shader) {
    auto& slot = mMaterials[name];
    if (!slot) slot = std::make_shared<Material>(name, colour, shader);
    return slot;
  }

 private:
  std::map<std::string, std::shared_ptr<Material>> mMaterials;
};

Quaternion Yaw(float degrees) {
  return Quaternion::Euler(0.0f, degrees, 0.0f);
}

SceneObject& Group(Scene& scene, SceneObject& root, const char* name) {
  return scene.CreateObject(name, &root.node());
}

// The pose is set after the object has its parent and is given in world terms, so map coordinates
// go in unchanged. Yaw is in degrees about the vertical axis.
SceneObject& Place(Scene& scene, SceneObject& parent, const std::string& name, const std::string& layer,
                   const Vector3& position, float yaw) {
  SceneObject& obj = scene.CreateObject(name, &parent.node());
  obj.SetLayer(std::string_view(layer));
  obj.node().SetPositionAndRotation(position, Yaw(yaw));
  return obj;
}

// The object stays at the origin without a turn because the surface's points are used as they are,
// already in city coordinates. Moving the object would shift both the drawn road and its collider.
SceneObject& AddSurface(Scene& scene, SceneObject& parent, const CitySurface& surface, Palette& palette) {
  SceneObject& obj = Place(scene, parent, surface.name, surface.layer, Vector3::zero(), 0.0f);
  auto mesh = std::make_shared<Mesh>(surface.name);
  mesh->SetData(CityMeshBuilder::SurfaceMesh(surface));
  auto& renderer = obj.AddComponent<MeshRenderer>(mesh);
  // The order is fixed: slot 0 paints the surface, slot 1 its markings, matching the order of the
  // mesh's parts.
  renderer.SetMaterials({palette.Surface(surface.kind), palette.Marking()});
  std::vector<Vector3> vertices;
  std::vector<int> triangles;
  CityMeshBuilder::SurfaceTriangles(surface, vertices, triangles);
  obj.AddComponent<MeshCollider>().SetMesh(std::move(vertices), std::move(triangles));
  return obj;
}

// A few facade tones, chosen by name so the same building keeps its colour.
std::shared_ptr<Material> Facade(const CityBox& box, Palette& palette) {
  static const Color tones[] = {{0.62f, 0.58f, 0.52f},
                                {0.52f, 0.55f, 0.6f},
                                {0.7f, 0.66f, 0.6f},
                                {0.45f, 0.42f, 0.4f},
                                {0.66f, 0.5f, 0.42f}};
  // The remainder is 0 to 4, so the whole city needs at most five facade materials. std::hash
  // promises equal results only within one run, so another standard library may hand out the tones
  // differently.
  size_t tone = std::hash<std::string>{}(box.name) % std::size(tones);
  return palette.Get("Facade " + std::to_string(tone), tones[tone], ShaderKind::Lit);
}

// A tunnel's roof keeps sky and sun off the road below it.
std::shared_ptr<Material> TunnelRoof(Palette& palette) {
  // The roof needs a material name of its own: the shelter flag sits on the shared material and
  // would otherwise apply to everything painted with it.
  auto roof = palette.Get("Tunnel roof", {0.42f, 0.41f, 0.4f}, ShaderKind::Lit);
  roof->shelter = true;
  return roof;
}

// rfind with position 0 tests the start of the name only: "Tunnel Ceiling 2" matches, "Old Tunnel
// Ceiling" does not. Renaming such a box in the map costs it both the sheltering material and the
// lamps.
bool IsTunnelRoof(const CityBox& box) {
  return box.name.rfind("Tunnel Ceiling", 0) == 0;
}

// Collider and mesh are made from the same size around the object's origin, so what is seen is
// what is hit. A trigger box gets no renderer; a caller that wants it visible adds a child, as
// AddWater does.
SceneObject& AddBox(Scene& scene, SceneObject& parent, const CityBox& box, Palette& palette, bool trigger) {
  SceneObject& obj = Place(scene, parent, box.name, box.layer, box.centre, box.yaw);
  obj.SetTag(box.tag);
  BoxCollider& collider = obj.AddComponent<BoxCollider>();
  collider.SetSize(box.size);
  collider.SetTrigger(trigger);
  if (!trigger)
    obj.AddComponent<MeshRenderer>(MeshBuilder::Box(box.size),
                                   IsTunnelRoof(box) ? TunnelRoof(palette) : Facade(box, palette));
  return obj;
}

// Lamps along both walls under a tunnel's roof, one every `kTunnelLampSpacing`
// metres (the lit pools on the road below fall at the same places): glowing
// strips with no collider, so they change nothing a car touches.
constexpr float kTunnelLampSpacing = 10.0f;

void AddTunnelLamps(Scene& scene, SceneObject& parent, const CityBox& roof, Palette& palette) {
  if (roof.yaw != 0.0f) return;  // the lamps follow an axis-aligned roof
  // The longer side is taken as the driving direction; a square roof counts as running along z.
  const bool alongX = roof.size.x > roof.size.z;
  const float length = alongX ? roof.size.x : roof.size.z;
  // Half the roof's width less 1.05 m: a roof 14 m wide puts the strips 5.95 m to either side of
  // the centre line.
  const float across = (alongX ? roof.size.z : roof.size.x) * 0.5f - 1.05f;  // the walls' inner faces
  // Measured down from the roof's underside: with its centre at 6 m and a thickness of 1 m, the
  // lamps hang at 5.5 - 1.2 = 4.3 m.
  const float height = roof.centre.y - roof.size.y * 0.5f - 1.2f;
  auto lamp = MeshBuilder::Box(alongX ? Vector3{1.6f, 0.25f, 0.12f} : Vector3{0.12f, 0.25f, 1.6f});
  auto glow = palette.Get("Tunnel lamp", {1.0f, 0.86f, 0.62f}, ShaderKind::Unlit);
  // Rounded down, so a roof shorter than 10 m gets no lamps.
  const int count = static_cast<int>(length / kTunnelLampSpacing);
  for (int i = 0; i < count; ++i) {
    // Each lamp sits in the middle of its own 10 m stretch. A 60 m roof has six a side, at -25,
    // -15, -5, 5, 15 and 25 m from its centre.
    const float a = -length * 0.5f + kTunnelLampSpacing * (static_cast<float>(i) + 0.5f);
    for (float side : {-1.0f, 1.0f}) {
      const Vector3 offset = alongX ? Vector3{a, 0.0f, side * across} : Vector3{side * across, 0.0f, a};
      SceneObject& obj = Place(scene, parent, roof.name + " Lamp", "Default",
                               {roof.centre.x + offset.x, height, roof.centre.z + offset.z}, 0.0f);
      auto& r = obj.AddComponent<MeshRenderer>(lamp, glow);
      r.castShadows = false;
    }
  }
}

SceneObject& AddRamp(Scene& scene, SceneObject& parent, const CityRamp& ramp, Palette& palette) {
  SceneObject& obj = Place(scene, parent, ramp.name, "Ramp", ramp.position, ramp.yaw);
  obj.SetTag("Booster");
  auto mesh = std::make_shared<Mesh>(ramp.name);
  mesh->SetData(CityMeshBuilder::RampMesh(ramp));
  obj.AddComponent<MeshRenderer>(mesh, palette.Get("Ramp", {0.85f, 0.55f, 0.1f}, ShaderKind::Lit));
  std::vector<Vector3> vertices;
  std::vector<int> triangles;
  CityMeshBuilder::RampTriangles(ramp, vertices, triangles);
  obj.AddComponent<MeshCollider>().SetMesh(std::move(vertices), std::move(triangles));
  // The kick: a trigger over the last third of the slope and the lip.
  SceneObject& boost = scene.CreateObject("Boost", &obj.node());
  boost.SetLayer(std::string_view("Trigger"));
  boost.SetTag("Booster");
  // Seen from the ramp's origin, the box covers 0.6 to 1.0 of the length and reaches from 0.6 of
  // the height to 2 m above the full height. A ramp 10 m long and 2 m high gets a trigger from z =
  // 6 to 10 and y = 1.2 to 4. Position and size belong together; changing one alone moves these
  // limits.
  boost.node().SetLocalPosition({0.0f, ramp.height * 0.8f + 1.0f, ramp.length * 0.8f});
  BoxCollider& trigger = boost.AddComponent<BoxCollider>();
  trigger.SetSize({ramp.width, 2.0f + ramp.height * 0.4f, ramp.length * 0.4f});
  trigger.SetTrigger(true);
  return obj;
}

// AddBox draws nothing for a trigger, so the visible water is a separate child.
SceneObject& AddWater(Scene& scene, SceneObject& parent, const CityBox& box, Palette& palette) {
  SceneObject& obj = AddBox(scene, parent, box, palette, true);
  SceneObject& look = scene.CreateObject("WaterSurface", &obj.node());
  look.SetLayer(std::string_view("Water"));
  // Half the box's height above its centre is its top face: for a box 6 m deep, 3 m up.
  look.node().SetLocalPosition({0.0f, box.size.y * 0.5f, 0.0f});
  look.AddComponent<MeshRenderer>(MeshBuilder::Plane(box.size.x, box.size.z, 8),
                                  palette.Get("Water", {0.1f, 0.3f, 0.55f, 0.85f}, ShaderKind::Water));
  return obj;
}

// A shape standing on its object's origin rather than centred on it.
std::shared_ptr<Mesh> Standing(const std::shared_ptr<Mesh>& shape, float halfHeight) {
  MeshData data;
  data.vertices = shape->vertices();
  // With half the shape's height added, its lowest point lands on y = 0. The shift does not turn
  // any face, so the normals can be copied as they are, and the source mesh is left untouched.
  for (auto& v : data.vertices) v.y += halfHeight;
  data.normals = shape->normals();
  data.uvs = shape->uvs();
  data.indices = shape->indices();
  data.submeshes = shape->submeshes();
  auto mesh = std::make_shared<Mesh>(shape->name());
  mesh->SetData(std::move(data));
  return mesh;
}

// Street lamps and traffic lights on the corners of every junction (poles and
// housings lit, lamps and signals glowing) with no collider, so they change
// nothing a car touches.
class JunctionLights {
 public:
  // Adds the corners of one junction to the city's set.
  void Add(const CitySurface& junction) {
    for (const SurfacePolygon& polygon : junction.polygons) {
      // Fewer than three points enclose no area, so there are no corners to light.
      if (polygon.outline.size() < 3) continue;
      // Only the outline's bounding box is used, so a junction of any shape gets four corners,
      // square to the axes.
      Vector3 lo = polygon.outline.front(), hi = lo;
      for (const Vector3& p : polygon.outline) {
        lo = Vector3::Min(lo, p);
        hi = Vector3::Max(hi, p);
      }
      // The centre takes the corners' height, which keeps the directions below level; otherwise
      // the feet would be pushed up or down as well as outwards.
      const Vector3 c{polygon.centre.x, lo.y, polygon.centre.z};
      const Vector3 corners[4] = {
          {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}};
      for (int i = 0; i < 4; ++i) {
        const Vector3 dir = (corners[i] - c).normalized();
        // The foot stands 1.6 m outside the corner, away from the centre. For a junction 12 m
        // square around the origin, the corner (6, 6) gives a foot at about (7.13, 7.13).
        const Vector3 foot = corners[i] + dir * 1.6f;
        // Lamps take corners 0 and 2, which face each other diagonally. Signals take 1 and 3, the
        // first red and the other green.
        if (i % 2 == 0)
          StreetLamp(foot, -dir);
        else
          TrafficLight(foot, i == 1);
      }
    }
  }

  // One mesh for every junction of the city: two draws a frame however many are in view.
  void Build(Scene& scene, SceneObject& parent, Palette& palette) {
    // Lamps and signals both add solid parts, so an empty solid mesh means that there is nothing
    // glowing either.
    if (mSolid.indices.empty()) return;
    SceneObject& obj = Place(scene, parent, "Junction Lights", "Default", Vector3::zero(), 0.0f);
    auto mesh = std::make_shared<Mesh>("Junction Lights");
    // Join moves the solid part out of the collector, so Build belongs after the last Add and runs
    // once.
    mesh->SetData(Join());
    auto& r = obj.AddComponent<MeshRenderer>(mesh);
    // Both materials are white because the colours sit in the vertices. Their order follows the
    // submeshes made by Join: solid first, glowing second.
    r.SetMaterials({palette.Get("Street furniture", Color::white(), ShaderKind::Lit),
                    palette.Get("Street light", Color::white(), ShaderKind::Unlit)});
    r.castShadows = false;
  }

 private:
  void StreetLamp(const Vector3& foot, const Vector3& toCentre) {
    const Color pole{0.32f, 0.34f, 0.36f};
    Box(mSolid, foot + Vector3(0, 3.0f, 0), {0.16f, 6.0f, 0.16f}, pole);
    // The arm's middle lies 0.8 m towards the junction and its box is 1.6 m long in that
    // direction, so it starts at the pole. Box cannot turn a shape, so the length is split over x
    // and z.
    const Vector3 arm = foot + toCentre * 0.8f + Vector3(0, 5.95f, 0);
    Box(mSolid, arm, {std::fabs(toCentre.x) * 1.6f + 0.1f, 0.1f, std::fabs(toCentre.z) * 1.6f + 0.1f}, pole);
    // Near the arm's far end and just under it: the arm's underside is at 5.9 m, the lamp's top at
    // 5.89 m.
    Box(mGlow, foot + toCentre * 1.5f + Vector3(0, 5.82f, 0), {0.5f, 0.14f, 0.5f}, {1.0f, 0.93f, 0.75f});
  }
  // The state is fixed when the mesh is built: top lamp lit for red, bottom lamp for green, the
  // middle one dark in both cases.
  void TrafficLight(const Vector3& foot, bool red) {
    Box(mSolid, foot + Vector3(0, 1.6f, 0), {0.12f, 3.2f, 0.12f}, {0.2f, 0.21f, 0.22f});
    Box(mSolid, foot + Vector3(0, 3.55f, 0), {0.34f, 0.95f, 0.34f}, {0.1f, 0.1f, 0.1f});
    const Color dark{0.12f, 0.1f, 0.08f};
    // The lamps are 0.38 m wide against the housing's 0.34 m, so they stand out 2 cm on each side
    // and show from all round.
    Box(mGlow, foot + Vector3(0, 3.85f, 0), {0.38f, 0.2f, 0.38f}, red ? Color{1.0f, 0.12f, 0.08f} : dark);
    Box(mGlow, foot + Vector3(0, 3.57f, 0), {0.38f, 0.2f, 0.38f}, dark);
    Box(mGlow, foot + Vector3(0, 3.29f, 0), {0.38f, 0.2f, 0.38f}, red ? dark : Color{0.15f, 1.0f, 0.35f});
  }
  static void Box(MeshData& into, const Vector3& centre, const Vector3& size, const Color& colour) {
    static const std::shared_ptr<Mesh> unit = MeshBuilder::Box(Vector3::one());
    // Indices in the unit box count from 0, so they are shifted by the vertices already present:
    // with 24 there, index 3 becomes 27.
    const uint32_t base = static_cast<uint32_t>(into.vertices.size());
    for (size_t i = 0; i < unit->vertices().size(); ++i) {
      const Vector3 v = unit->vertices()[i];
      into.vertices.push_back(centre + Vector3(v.x * size.x, v.y * size.y, v.z * size.z));
      // Stretching a box along its own axes leaves its faces pointing the same way, so the normals
      // need no change.
      into.normals.push_back(unit->normals()[i]);
      into.uvs.push_back(unit->uvs().empty() ? Vector2{} : unit->uvs()[i]);
      into.colors.push_back(colour);
    }
    for (uint32_t index : unit->indices()) into.indices.push_back(base + index);
  }
  MeshData Join() {
    MeshData all = std::move(mSolid);
    // Both counts are taken before the glowing part is appended, as they mark where it begins.
    // With 300 solid and 120 glowing indices the submeshes become {0, 300} and {300, 120}.
    const uint32_t base = static_cast<uint32_t>(all.vertices.size());
    const uint32_t solidCount = static_cast<uint32_t>(all.indices.size());
    all.vertices.insert(all.vertices.end(), mGlow.vertices.begin(), mGlow.vertices.end());
    all.normals.insert(all.normals.end(), mGlow.normals.begin(), mGlow.normals.end());
    all.uvs.insert(all.uvs.end(), mGlow.uvs.begin(), mGlow.uvs.end());
    all.colors.insert(all.colors.end(), mGlow.colors.begin(), mGlow.colors.end());
    for (uint32_t index : mGlow.indices) all.indices.push_back(base + index);
    all.submeshes = {{0, solidCount}, {solidCount, static_cast<uint32_t>(all.indices.size()) - solidCount}};
    return all;
  }

  MeshData mSolid, mGlow;
};

// Cones, barrels and crates: the collider and the renderer on the prop's own
// object (the prop registry's sleeping props want both there), one shared mesh per kind.
class PropLooks {
 public:
  SceneObject& Add(Scene& scene, SceneObject& parent, const CityProp& prop, Palette& palette) {
    SceneObject& obj = Place(scene, parent, prop.name, "Props", prop.position, prop.yaw);
    if (prop.kind == "cone" || prop.kind == "barrel") {
      bool cone = prop.kind == "cone";
      float radius = cone ? 0.2f : 0.3f, height = cone ? 0.75f : 0.9f;
      auto& c = obj.AddComponent<CapsuleCollider>();
      c.SetRadius(radius);
      c.SetHeight(height);
      // Raised by half its height so that the collider, like the mesh from Standing, rests on the
      // prop's position.
      c.SetCenter({0.0f, height * 0.5f, 0.0f});
      auto& mesh = mMeshes[prop.kind];
      if (!mesh) mesh = Standing(MeshBuilder::Cylinder(radius, height, cone ? 12 : 14), height * 0.5f);
      obj.AddComponent<MeshRenderer>(mesh,
                                     cone ? palette.Get("Cone", {1.0f, 0.45f, 0.05f}, ShaderKind::Lit)
                                          : palette.Get("Barrel", {0.15f, 0.35f, 0.7f}, ShaderKind::Lit));
    } else {
      // Anything that is not a cone or a barrel ends up here and becomes a crate.
      const Vector3 size{0.8f, 0.8f, 0.8f};
      auto& c = obj.AddComponent<BoxCollider>();
      c.SetSize(size);
      c.SetCenter({0.0f, size.y * 0.5f, 0.0f});
      auto& mesh = mMeshes[prop.kind];
      if (!mesh) mesh = Standing(MeshBuilder::Box(size), size.y * 0.5f);
      obj.AddComponent<MeshRenderer>(mesh, palette.Get("Crate", {0.6f, 0.45f, 0.25f}, ShaderKind::Lit));
    }
    // A sleeping prop: frozen until the player's car knocks it over.
    Rigidbody& body = obj.AddComponent<Rigidbody>();
    body.SetMass(prop.kind == "cone" ? kConeMass : prop.kind == "barrel" ? kBarrelMass : kCrateMass);
    obj.AddComponent<UnfreezeOnCollision>();
    return obj;
  }

 private:
  std::map<std::string, std::shared_ptr<Mesh>> mMeshes;
};

}  // namespace

std::filesystem::path CityMapPath() {
  const char* dir = std::getenv("PC_ASSET_DIR");
  // A variable that is set but empty counts as unset. The path is not checked here; a missing file
  // shows up when the map is loaded.
  std::filesystem::path base =
      dir && *dir ? std::filesystem::path(dir) : std::filesystem::path(PC_ASSET_DIR_DEFAULT);
  return base / "city.json";
}

MapLoadResult LoadCityMap(const std::filesystem::path& path) {
  return MapLoader::LoadFile(path);
}

void AddCityDrawDistances(SceneObject& camera) {
  LimitRenderDistance& limits = camera.AddComponent<LimitRenderDistance>();
  // The layer names must match those the objects are placed on; layers absent from the table, such
  // as "Road", get no limit from here.
  limits.RenderLimitData.assign(std::begin(kDrawDistances), std::end(kDrawDistances));
  // Measured as a radius, so a building at the edge of the view does not come
  // and go as the camera turns.
  if (Camera* view = camera.GetComponent<Camera>()) view->layerCullSpherical = true;
}

CityObjects BuildCity(Scene& scene, const CityMap& map) {
  CityObjects city;
  Palette palette;
  SceneObject& root = scene.CreateObject("City");
  city.root = &root;

  SceneObject& surfaces = Group(scene, root, "Surfaces");
  // Lists are filled in map order, so city.surfaces[i] was made from map.surfaces[i]; the same
  // holds for the other lists.
  for (const auto& surface : map.surfaces)
    city.surfaces.push_back(&AddSurface(scene, surfaces, surface, palette));

  SceneObject& traffic = Group(scene, root, "Traffic");
  // Only the first traffic record is used. Without one, city.traffic keeps its empty default.
  if (!map.TrafficData.empty())
    city.traffic = LaneNetworkBuilder::Build(scene, map.TrafficData[0], &traffic.node());

  SceneObject& buildings = Group(scene, root, "Buildings");
  for (const auto& box : map.buildings)
    city.buildings.push_back(&AddBox(scene, buildings, box, palette, false));
  // Lamps get a group of their own and are not listed in the result, so city.buildings holds just
  // the map's boxes.
  SceneObject& lamps = Group(scene, root, "Lamps");
  for (const auto& box : map.buildings)
    if (IsTunnelRoof(box)) AddTunnelLamps(scene, lamps, box, palette);

  SceneObject& ramps = Group(scene, root, "Ramps");
  for (const auto& ramp : map.ramps) city.ramps.push_back(&AddRamp(scene, ramps, ramp, palette));

  SceneObject& zones = Group(scene, root, "GravityZones");
  for (const auto& zone : map.gravityZones)
    city.gravityZones.push_back(&AddBox(scene, zones, zone, palette, true));

  SceneObject& water = Group(scene, root, "WaterVolumes");
  for (const auto& box : map.water) city.water.push_back(&AddWater(scene, water, box, palette));

  SceneObject& respawns = Group(scene, root, "RespawnPoints");
  for (const auto& point : map.respawnPoints)
    city.respawnPoints.push_back(&Place(scene, respawns, point.name, "Default", point.position, point.yaw));

  SceneObject& pickups = Group(scene, root, "Pickups");
  for (const auto& point : map.pickups) {
    SceneObject& cash = Place(scene, pickups, point.name, "Pickup", point.position, point.yaw);
    cash.SetTag("Pickup");
    SphereCollider& trigger = cash.AddComponent<SphereCollider>();
    trigger.SetRadius(kPickupRadius);
    trigger.SetTrigger(true);
    Looks::AddCoin(cash, kPickupCoinRadius, Color{1.0f, 0.85f, 0.1f});
    city.pickups.push_back(&cash);
  }

  // Collected over all junctions first and built once afterwards, since the result is a single
  // mesh.
  JunctionLights junctionLights;
  for (const auto& surface : map.surfaces)
    if (surface.kind == "junction") junctionLights.Add(surface);
  junctionLights.Build(scene, lamps, palette);

  SceneObject& props = Group(scene, root, "Props");
  // Kept outside the loop so that its mesh cache serves every prop; inside, each cone would get
  // its own mesh.
  PropLooks propLooks;
  for (const auto& prop : map.props) city.props.push_back(&propLooks.Add(scene, props, prop, palette));
  // One registry for all of them; the driving scene's controller shows them at the start.
  props.AddComponent<UnfreezeManager>().PopulateList();

  root.AddComponent<CityNavigation>().Use(map);

  city.playerStart = map.playerStart.position;
  city.playerYaw = map.playerStart.yaw;
  return city;
}

// The two strings are what a scenario must spell out. Neither operation takes an argument, so the
// text passed along is ignored.
void RegisterPropOperations() {
  Operations::Register<UnfreezeManager>(
      "UnfreezeManager", "ShowAllPhysicalObjects",
      [](UnfreezeManager& m, const std::string&) { m.ShowAllPhysicalObjects(); });
  Operations::Register<UnfreezeManager>(
      "UnfreezeManager", "HideAllPhysicalObjects",
      [](UnfreezeManager& m, const std::string&) { m.HideAllPhysicalObjects(); });
}

}  // namespace pc
