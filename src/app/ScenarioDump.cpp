#include "app/ScenarioDump.h"

#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/os/Os.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/CarController.h"
#include "scene/GameManager.h"
#include "stunts/Booster.h"
#include "dressing/CarDriverHandler.h"
#include "platform/physics/Physics.h"
#include "traffic/AICarHandlerBase.h"
#include "traffic/TrafficLaneManager.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UI.h"

namespace pc {

using nlohmann::json;

namespace {

json StoreSection() {
  json store = json::object();
  for (const StoreEntry& e : KeyValueStore::Default().Keys()) {
    switch (e.type) {
      case StoreValueType::Int: store[e.key] = e.intValue; break;
      case StoreValueType::Float: store[e.key] = e.floatValue; break;
      case StoreValueType::String: store[e.key] = e.stringValue; break;
    }
  }
  return store;
}

json ColorJson(const Color& c) { return json::array({c.r, c.g, c.b, c.a}); }

std::string PathOf(const SceneObject& o) {
  std::string path = o.name();
  for (const SceneNode* n = o.node().parent(); n; n = n->parent()) path = n->owner().name() + "/" + path;
  return path;
}

// Every object that carries a widget, in creation order.
json UISection(const Scene& scene) {
  json list = json::array();
  for (SceneObject* o : scene.Objects()) {
    auto* panel = o->GetComponent<UIPanel>();
    auto* text = o->GetComponent<UIText>();
    auto* image = o->GetComponent<UIImage>();
    auto* button = o->GetComponent<UIButton>();
    if (!panel && !text && !image && !button) continue;
    json w;
    w["name"] = o->name();
    w["path"] = PathOf(*o);
    w["showing"] = o->activeInHierarchy();
    if (panel) w["panel"] = true;
    if (text) {
      w["text"] = text->text;
      w["textColor"] = ColorJson(text->color);
    }
    if (image) {
      w["fill"] = image->fillAmount();
      w["tint"] = ColorJson(image->color);
      if (!image->sprite.empty()) w["sprite"] = image->sprite;
      if (image->texture) w["texture"] = true;
    }
    if (button) {
      w["interactable"] = button->interactable;
      json calls = json::array();
      for (const UIBinding& b : button->onClick.bindings()) calls.push_back(b.label);
      w["onClick"] = calls;
    }
    list.push_back(std::move(w));
  }
  return list;
}

json VectorJson(const Vector3& v) { return json::array({v.x, v.y, v.z}); }

json PlayerSection(const GameManager& gm) {
  json p;
  p["carIndex"] = gm.PlayerCarNo;
  SceneObject* car = gm.CurrentPlayerVehicle.get();
  if (!car) {
    p["car"] = nullptr;
    return p;
  }
  p["car"] = car->name();
  p["position"] = VectorJson(car->node().position());
  p["heading"] = car->node().eulerAngles().y;
  if (auto* body = car->GetComponent<Rigidbody>()) p["velocity"] = VectorJson(body->velocity());
  if (auto* controller = car->GetComponent<CarController>()) {
    p["speedKmh"] = controller->speed();
    p["engineRunning"] = controller->engineRunning();
  }
  return p;
}

json FuelSection(const GameManager& gm) {
  json f;
  f["ticksLeft"] = gm.count;
  f["extraFueling"] = gm.ExtraFueling;
  f["refilling"] = gm.Fill_fuel_start;
  f["respawning"] = gm.respawingOnce;
  return f;
}

// The player car's stunt component: the flight under way and the bests in memory.
json StuntsSection(const Booster& b) {
  json s;
  s["once"] = b.once;
  s["IsGounded"] = b.IsGounded;
  s["BigAir"] = b.BigAir;
  s["Jump"] = b.Jump;
  s["Highjump"] = b.Highjump;
  s["ResetScore"] = b.ResetScore;
  s["insideGravityZone"] = b.insideGravityZone();
  s["pendingStores"] = b.pendingStores();
  return s;
}

// The driver figure's hands: the wheel grip's turn from rest and the IK switch.
json DriverSection(const CarDriverHandler& d) {
  json j;
  j["IkActive"] = d.IkActive;
  j["rotateAmount"] = d.rotateAmount;
  if (SceneObject* grip = d.hands.get())
    j["gripTurn"] = Quaternion::Angle(grip->node().localRotation(), d.startHandsRot);
  return j;
}

json TrafficSection(TrafficLaneManager& tm) {
  json t;
  t["TotalAIVehicles"] = tm.TotalAIVehicles;
  t["CachedActiveMap"] = tm.CachedActiveMap;
  t["MapCount"] = tm.MapCount;
  t["CalcModeCounts"] = json::array({tm.CalcMode0Count, tm.CalcMode1Count, tm.CalcMode2Count, tm.CalcMode3Count});
  t["RaycastsThisFrame"] = tm.RaycastsThisFrame;
  t["MaxRaycastsPerFrame"] = tm.MaxRaycastsPerFrame;
  t["SparkID"] = tm.SparkID;
  t["MonitoredTransforms"] = tm.TrafficMonitoredTransforms.size();
  json lanes = json::array();
  json closed = json::array();
  if (MapTrafficData* map = tm.ActiveMapTrafficData) {
    for (size_t r = 0; r < map->RoadData.size(); ++r) {
      const TrafficRoadData& road = map->RoadData[r];
      if (road.RoadClosed) closed.push_back(r);
      for (size_t l = 0; l < road.Lanes.size(); ++l) {
        for (const AIVehicleLaneData& rec : road.Lanes[l].ActiveAIVehicles) {
          lanes.push_back({{"road", r},
                           {"lane", l},
                           {"VehicleID", rec.VehicleID},
                           {"VehicleProgress", rec.VehicleProgress},
                           {"VehicleSpeed", rec.VehicleSpeed},
                           {"CalculationMode", rec.CalculationMode},
                           {"LastBlockageReason", BlockageTypeName(rec.LastBlockageReason)}});
        }
      }
    }
  }
  t["closedRoads"] = closed;
  t["laneRecords"] = lanes;
  json vehicles = json::array();
  int id = 0;
  for (const VehicleTrafficData& v : tm.CarObjects) {
    json o;
    o["id"] = id++;
    SceneObject* obj = v.VehicleObj.get();
    o["name"] = obj ? obj->name() : "";
    if (obj) {
      o["position"] = VectorJson(obj->node().position());
      o["heading"] = obj->node().eulerAngles().y;
    }
    o["Speed"] = v.Speed;
    o["IsOnRoad"] = v.IsOnRoad;
    o["IsChangingLane"] = v.IsChangingLane;
    o["IsAllowedOffRoadMovement"] = v.IsAllowedOffRoadMovement;
    o["LastTargetPosition"] = VectorJson(v.LastTargetPosition);
    if (AICarHandlerBase* h = v.CarHandler.get()) o["IsDestroyed"] = h->IsDestroyed;
    vehicles.push_back(std::move(o));
  }
  t["vehicles"] = vehicles;
  return t;
}

}  // namespace

json BuildDump(Runtime& runtime) {
  json out;
  out["frame"] = Time::frameCount();
  out["time"] = Time::time();
  out["activeScene"] = runtime.scenes().activeSceneName();
  out["timeScale"] = Time::timeScale();
  out["masterVolume"] = AudioListener::volume();
  if (Scene* scene = runtime.scenes().activeScene()) out["ui"] = UISection(*scene);
  out["store"] = StoreSection();
  out["gravity"] = VectorJson(Physics::gravity());
  out["os"] = {{"openedURLs", Application::openedURLs()},
               {"quitRequested", Application::isQuitRequested()},
               {"sleepTimeout", Screen::sleepTimeout()}};
  if (GameManager* gm = GameManager::instance.get()) {
    out["player"] = PlayerSection(*gm);
    out["fuel"] = FuelSection(*gm);
    if (SceneObject* car = gm->CurrentPlayerVehicle.get())
      if (auto* booster = car->GetComponent<Booster>()) out["stunts"] = StuntsSection(*booster);
    if (SceneObject* car = gm->CurrentPlayerVehicle.get())
      if (auto* driver = car->GetComponentInChildren<CarDriverHandler>()) out["driver"] = DriverSection(*driver);
  }
  if (TrafficLaneManager* tm = TrafficLaneManager::Instance.get()) out["traffic"] = TrafficSection(*tm);
  return out;
}

}  // namespace pc
