#include "content/CityContent.h"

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
#define PC_ASSET_DIR_DEFAULT "assets"
#endif

namespace pc {

namespace {

constexpr float kPickupRadius = 1.5f;
constexpr float kPickupCoinRadius = 0.6f;

// [Units: kg] What a knocked prop weighs against the car.
constexpr float kConeMass = 4.0f;
constexpr float kBarrelMass = 25.0f;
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
  std::shared_ptr<Material> Surface(const std::string& kind) {
    static const std::map<std::string, Color> colours = {
        {"road", {0.22f, 0.22f, 0.24f}},     {"junction", {0.24f, 0.24f, 0.26f}}, {"pavement", {0.62f, 0.61f, 0.58f}},
        {"lawn", {0.24f, 0.48f, 0.2f}},      {"ground", {0.3f, 0.42f, 0.22f}},    {"quay", {0.55f, 0.5f, 0.42f}},
        {"pier", {0.45f, 0.35f, 0.25f}},
    };
    auto it = colours.find(kind);
    return Get("City " + kind, it != colours.end() ? it->second : Color{0.5f, 0.5f, 0.5f}, ShaderKind::Lit);
  }
  std::shared_ptr<Material> Marking() { return Get("City marking", {0.95f, 0.95f, 0.9f}, ShaderKind::LaneMarking); }
  std::shared_ptr<Material> Get(const std::string& name, Color colour, ShaderKind shader) {
    auto& slot = mMaterials[name];
    if (!slot) slot = std::make_shared<Material>(name, colour, shader);
    return slot;
  }

 private:
  std::map<std::string, std::shared_ptr<Material>> mMaterials;
};

Quaternion Yaw(float degrees) { return Quaternion::Euler(0.0f, degrees, 0.0f); }

SceneObject& Group(Scene& scene, SceneObject& root, const char* name) { return scene.CreateObject(name, &root.node()); }

SceneObject& Place(Scene& scene, SceneObject& parent, const std::string& name, const std::string& layer,
                   const Vector3& position, float yaw) {
  SceneObject& obj = scene.CreateObject(name, &parent.node());
  obj.SetLayer(std::string_view(layer));
  obj.node().SetPositionAndRotation(position, Yaw(yaw));
  return obj;
}

SceneObject& AddSurface(Scene& scene, SceneObject& parent, const CitySurface& surface, Palette& palette) {
  SceneObject& obj = Place(scene, parent, surface.name, surface.layer, Vector3::zero(), 0.0f);
  auto mesh = std::make_shared<Mesh>(surface.name);
  mesh->SetData(CityMeshBuilder::SurfaceMesh(surface));
  auto& renderer = obj.AddComponent<MeshRenderer>(mesh);
  renderer.SetMaterials({palette.Surface(surface.kind), palette.Marking()});
  std::vector<Vector3> vertices;
  std::vector<int> triangles;
  CityMeshBuilder::SurfaceTriangles(surface, vertices, triangles);
  obj.AddComponent<MeshCollider>().SetMesh(std::move(vertices), std::move(triangles));
  return obj;
}

// A few facade tones, chosen by name so the same building keeps its colour.
std::shared_ptr<Material> Facade(const CityBox& box, Palette& palette) {
  static const Color tones[] = {{0.62f, 0.58f, 0.52f}, {0.52f, 0.55f, 0.6f}, {0.7f, 0.66f, 0.6f},
                                {0.45f, 0.42f, 0.4f},  {0.66f, 0.5f, 0.42f}};
  size_t tone = std::hash<std::string>{}(box.name) % std::size(tones);
  return palette.Get("Facade " + std::to_string(tone), tones[tone], ShaderKind::Lit);
}

SceneObject& AddBox(Scene& scene, SceneObject& parent, const CityBox& box, Palette& palette, bool trigger) {
  SceneObject& obj = Place(scene, parent, box.name, box.layer, box.centre, box.yaw);
  obj.SetTag(box.tag);
  BoxCollider& collider = obj.AddComponent<BoxCollider>();
  collider.SetSize(box.size);
  collider.SetTrigger(trigger);
  if (!trigger) obj.AddComponent<MeshRenderer>(MeshBuilder::Box(box.size), Facade(box, palette));
  return obj;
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
  boost.node().SetLocalPosition({0.0f, ramp.height * 0.8f + 1.0f, ramp.length * 0.8f});
  BoxCollider& trigger = boost.AddComponent<BoxCollider>();
  trigger.SetSize({ramp.width, 2.0f + ramp.height * 0.4f, ramp.length * 0.4f});
  trigger.SetTrigger(true);
  return obj;
}

SceneObject& AddWater(Scene& scene, SceneObject& parent, const CityBox& box, Palette& palette) {
  SceneObject& obj = AddBox(scene, parent, box, palette, true);
  SceneObject& look = scene.CreateObject("WaterSurface", &obj.node());
  look.SetLayer(std::string_view("Water"));
  look.node().SetLocalPosition({0.0f, box.size.y * 0.5f, 0.0f});
  look.AddComponent<MeshRenderer>(MeshBuilder::Plane(box.size.x, box.size.z, 8),
                                  palette.Get("Water", {0.1f, 0.3f, 0.55f, 0.85f}, ShaderKind::Water));
  return obj;
}

// A shape standing on its object's origin rather than centred on it.
std::shared_ptr<Mesh> Standing(const std::shared_ptr<Mesh>& shape, float halfHeight) {
  MeshData data;
  data.vertices = shape->vertices();
  for (auto& v : data.vertices) v.y += halfHeight;
  data.normals = shape->normals();
  data.uvs = shape->uvs();
  data.indices = shape->indices();
  data.submeshes = shape->submeshes();
  auto mesh = std::make_shared<Mesh>(shape->name());
  mesh->SetData(std::move(data));
  return mesh;
}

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
      c.SetCenter({0.0f, height * 0.5f, 0.0f});
      auto& mesh = mMeshes[prop.kind];
      if (!mesh) mesh = Standing(MeshBuilder::Cylinder(radius, height, cone ? 12 : 14), height * 0.5f);
      obj.AddComponent<MeshRenderer>(mesh, cone ? palette.Get("Cone", {1.0f, 0.45f, 0.05f}, ShaderKind::Lit)
                                                : palette.Get("Barrel", {0.15f, 0.35f, 0.7f}, ShaderKind::Lit));
    } else {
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
  std::filesystem::path base = dir && *dir ? std::filesystem::path(dir) : std::filesystem::path(PC_ASSET_DIR_DEFAULT);
  return base / "city.json";
}

MapLoadResult LoadCityMap(const std::filesystem::path& path) { return MapLoader::LoadFile(path); }

void AddCityDrawDistances(SceneObject& camera) {
  LimitRenderDistance& limits = camera.AddComponent<LimitRenderDistance>();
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
  for (const auto& surface : map.surfaces) city.surfaces.push_back(&AddSurface(scene, surfaces, surface, palette));

  SceneObject& traffic = Group(scene, root, "Traffic");
  if (!map.TrafficData.empty()) city.traffic = LaneNetworkBuilder::Build(scene, map.TrafficData[0], &traffic.node());

  SceneObject& buildings = Group(scene, root, "Buildings");
  for (const auto& box : map.buildings) city.buildings.push_back(&AddBox(scene, buildings, box, palette, false));

  SceneObject& ramps = Group(scene, root, "Ramps");
  for (const auto& ramp : map.ramps) city.ramps.push_back(&AddRamp(scene, ramps, ramp, palette));

  SceneObject& zones = Group(scene, root, "GravityZones");
  for (const auto& zone : map.gravityZones) city.gravityZones.push_back(&AddBox(scene, zones, zone, palette, true));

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

  SceneObject& props = Group(scene, root, "Props");
  PropLooks propLooks;
  for (const auto& prop : map.props) city.props.push_back(&propLooks.Add(scene, props, prop, palette));
  // One registry for all of them; the driving scene's controller shows them at the start.
  props.AddComponent<UnfreezeManager>().PopulateList();

  root.AddComponent<CityNavigation>().Use(map);

  city.playerStart = map.playerStart.position;
  city.playerYaw = map.playerStart.yaw;
  return city;
}

void RegisterPropOperations() {
  Operations::Register<UnfreezeManager>(
      "UnfreezeManager", "ShowAllPhysicalObjects",
      [](UnfreezeManager& m, const std::string&) { m.ShowAllPhysicalObjects(); });
  Operations::Register<UnfreezeManager>(
      "UnfreezeManager", "HideAllPhysicalObjects",
      [](UnfreezeManager& m, const std::string&) { m.HideAllPhysicalObjects(); });
}

}  // namespace pc
