#include "app/ScenarioDump.h"

#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/os/Os.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/CarController.h"
#include "scene/GameManager.h"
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
  out["os"] = {{"openedURLs", Application::openedURLs()},
               {"quitRequested", Application::isQuitRequested()},
               {"sleepTimeout", Screen::sleepTimeout()}};
  if (GameManager* gm = GameManager::instance.get()) {
    out["player"] = PlayerSection(*gm);
    out["fuel"] = FuelSection(*gm);
  }
  return out;
}

}  // namespace pc
