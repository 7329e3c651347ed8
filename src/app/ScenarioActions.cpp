#include "app/ScenarioActions.h"

#include <cmath>
#include <limits>
#include <map>

#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/input/Key.h"
#include "platform/input/ScriptedInput.h"
#include "platform/math/Mathf.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/UI.h"
#include "platform/vehicle/CarController.h"
#include "scene/GameManager.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {

namespace {

using nlohmann::json;

// True when `path` ("Home", "PausePanel/Home") names `o` by its own name and, from
// the right, as many of its parents' names as the path gives.
bool NamedBy(const SceneObject& o, std::string_view path) {
  const SceneNode* n = &o.node();
  while (n) {
    size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (n->owner().name() != last) return false;
    if (slash == std::string_view::npos) return true;
    path = path.substr(0, slash);
    n = n->parent();
  }
  return false;
}

// A UI button by its object's name or a path ending in it, in the active scene
// then among the survivors. Showing buttons win over hidden ones of the same name.
UIButton* FindButton(const std::string& name) {
  SceneManager& scenes = SceneManager::Get();
  UIButton* hidden = nullptr;
  for (Scene* scene : {scenes.activeScene(), &scenes.persistentScene()}) {
    if (!scene) continue;
    for (SceneObject* o : scene->Objects()) {
      if (o->destroying() || !NamedBy(*o, name)) continue;
      auto* b = o->GetComponent<UIButton>();
      if (!b) continue;
      if (o->activeInHierarchy()) return b;
      if (!hidden) hidden = b;
    }
  }
  return hidden;
}

// The scripted input of the running game (headless runs always have one).
ScriptedInput* Scripted() {
  InputSystem* input = InputSystem::Current();
  return input ? dynamic_cast<ScriptedInput*>(input->backend()) : nullptr;
}

bool ReadVector(const json& step, const char* name, Vector3& out) {
  if (!step.contains(name)) return false;
  const json& v = step[name];
  if (!v.is_array() || v.size() != 3) return false;
  for (int i = 0; i < 3; ++i)
    if (!v[i].is_number()) return false;
  out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
  return out.IsFinite();
}

float ReadNumber(const json& step, const char* name, float fallback) {
  if (!step.contains(name) || !step[name].is_number()) return fallback;
  float v = step[name].get<float>();
  return std::isfinite(v) ? v : fallback;
}

SceneObject* PlayerCar() {
  GameManager* gm = GameManager::instance.get();
  return gm ? gm->CurrentPlayerVehicle.get() : nullptr;
}

// Puts the car at a pose as a teleport: no speed carried over.
void PlaceCar(SceneObject& car, const Vector3& position, float heading) {
  car.node().SetPosition(position);
  car.node().SetRotation(Quaternion::Euler(0.0f, heading, 0.0f));
  if (auto* body = car.GetComponent<Rigidbody>()) {
    body->SetVelocity(Vector3::zero());
    body->SetAngularVelocity(Vector3::zero());
    body->WakeUp();
  }
}

// A traffic vehicle of the manager's fleet, by its id (its index, as in the dump).
struct FleetVehicle {
  int id = -1;
  SceneObject* object = nullptr;
  // Placed on its lane or driving in the world: not parked under the map, not
  // switched off and not waiting for its first placement.
  bool placed = false;
};

std::vector<FleetVehicle> Fleet() {
  std::vector<FleetVehicle> out;
  TrafficLaneManager* tm = TrafficLaneManager::Instance.get();
  if (!tm) return out;
  // Calculation modes 0 to 2 are placed; 3 is parked far away, 4 not assigned yet.
  std::map<int32_t, int32_t> modes;
  if (MapTrafficData* map = tm->ActiveMapTrafficData)
    for (const TrafficRoadData& road : map->RoadData)
      for (const TrafficLaneData& lane : road.Lanes)
        for (const AIVehicleLaneData& rec : lane.ActiveAIVehicles) modes[rec.VehicleID] = rec.CalculationMode;
  int id = 0;
  for (const VehicleTrafficData& v : tm->CarObjects) {
    FleetVehicle f;
    f.id = id++;
    f.object = v.VehicleObj.get();
    if (!f.object || f.object->destroying()) continue;
    auto mode = modes.find(f.id);
    f.placed = f.object->activeInHierarchy() && mode != modes.end() && mode->second >= 0 && mode->second <= 2;
    out.push_back(f);
  }
  return out;
}

// The vehicle a `ram` step names: "nearest", a name (the nearest placed vehicle of
// that name) or an id. Only vehicles placed in the world can be rammed.
SceneObject* RamTarget(const json& step, const Vector3& from, std::string& error) {
  std::vector<FleetVehicle> fleet = Fleet();
  const json vehicle = step.contains("vehicle") ? step["vehicle"] : json("nearest");
  if (vehicle.is_number()) {
    auto id = vehicle.get<long long>();
    for (const FleetVehicle& f : fleet)
      if (f.id == id) {
        if (f.placed) return f.object;
        error = "traffic vehicle " + std::to_string(id) + " (" + f.object->name() +
                ") is not placed in the world (parked under the map or not yet placed)";
        return nullptr;
      }
    error = "there is no traffic vehicle " + std::to_string(id);
    return nullptr;
  }
  const std::string name = vehicle.get<std::string>();
  SceneObject* best = nullptr;
  float bestDistance = std::numeric_limits<float>::infinity();
  bool named = false;
  for (const FleetVehicle& f : fleet) {
    if (name != "nearest" && f.object->name() != name) continue;
    named = true;
    if (!f.placed) continue;
    float d = Vector3::Distance(f.object->node().position(), from);
    if (d < bestDistance) {
      best = f.object;
      bestDistance = d;
    }
  }
  if (best) return best;
  if (name == "nearest")
    error = fleet.empty() ? "there is no traffic vehicle" : "there is no traffic vehicle placed in the world";
  else if (named)
    error = "no traffic vehicle '" + name +
            "' is placed in the world (all are parked under the map or not yet placed)";
  else
    error = "there is no traffic vehicle '" + name + "'";
  return nullptr;
}

}  // namespace

ScenarioActions::Outcome ScenarioActions::Run(const std::string& what, const json& step) {
  if (what == "button") {
    if (!step.contains("name") || !step["name"].is_string()) return {true, "'name' must be a text"};
    std::string name = step["name"].get<std::string>();
    UIButton* button = FindButton(name);
    if (!button) return {true, "there is no button '" + name + "'"};
    // A hidden or disabled button ignores the press, as it would for a player.
    if (!button->Press()) Log::Info("Scenario: button " + name + " is not pressable; nothing happened");
    return {true, {}};
  }
  if (what == "press" || what == "hold" || what == "release") {
    if (!step.contains("key") || !step["key"].is_string()) return {true, "'key' must be a key name"};
    std::string name = step["key"].get<std::string>();
    std::optional<Key> key = KeyFromName(name);
    if (!key) return {true, "there is no key '" + name + "'"};
    ScriptedInput* input = Scripted();
    if (!input) return {true, "the game is not reading scripted input"};
    if (what == "press") {
      input->Press(*key);
    } else if (what == "release") {
      input->Release(*key);
    } else if (step.contains("frames")) {
      input->HoldFrames(*key, step["frames"].get<int>());
    } else if (step.contains("seconds")) {
      input->HoldSeconds(*key, step["seconds"].get<float>());
    } else {
      input->Hold(*key);
    }
    return {true, {}};
  }
  if (what == "drive") {
    mDrive.throttle = std::clamp(ReadNumber(step, "throttle", 0.0f), -1.0f, 1.0f);
    mDrive.steer = std::clamp(ReadNumber(step, "steer", 0.0f), -1.0f, 1.0f);
    mDrive.handbrake = step.value("handbrake", false);
    float dt = Time::unscaledDeltaTime() > 0 ? Time::unscaledDeltaTime() : 0.02f;
    if (step.contains("frames")) {
      mDrive.framesLeft = step["frames"].get<long long>();
    } else if (step.contains("seconds")) {
      mDrive.framesLeft = std::llround(ReadNumber(step, "seconds", 0.0f) / dt);
    } else {
      mDrive.framesLeft = std::numeric_limits<long long>::max();
    }
    mDriving = true;
    return {true, {}};
  }
  if (what == "teleport" || what == "velocity" || what == "ram") {
    SceneObject* car = PlayerCar();
    if (!car) return {true, "there is no player car in this scene"};
    if (what == "teleport") {
      Vector3 position;
      if (!ReadVector(step, "position", position)) return {true, "'position' must be [x, y, z]"};
      PlaceCar(*car, position, ReadNumber(step, "heading", car->node().eulerAngles().y));
      return {true, {}};
    }
    auto* body = car->GetComponent<Rigidbody>();
    if (!body) return {true, "the player car has no rigid body"};
    if (what == "velocity") {
      Vector3 velocity;
      if (ReadVector(step, "value", velocity)) {
        body->SetVelocity(velocity);
      } else if (step.contains("speed")) {
        body->SetVelocity(car->node().forward() * ReadNumber(step, "speed", 0.0f));
      } else {
        return {true, "'value' must be [x, y, z], or give a 'speed' along the car's heading"};
      }
      body->WakeUp();
      return {true, {}};
    }
    // ram: line the car up behind the vehicle and send it in at the given speed.
    std::string error;
    SceneObject* target = RamTarget(step, car->node().position(), error);
    if (!target) return {true, error};
    float speed = ReadNumber(step, "speed", 20.0f);
    float gap = ReadNumber(step, "distance", 10.0f);
    Vector3 at = target->node().position();
    Vector3 ahead = target->node().forward();
    Vector3 from = at - ahead * gap + Vector3::up() * 0.3f;
    Vector3 toward = (at - from).normalized();
    PlaceCar(*car, from, std::atan2(toward.x, toward.z) * Mathf::Rad2Deg);
    body->SetVelocity(toward * speed);
    return {true, {}};
  }
  return {};
}

void ScenarioActions::BeforeFrame() {
  if (!mDriving) return;
  ScriptedInput* input = Scripted();
  if (!input) return;
  bool active = mDrive.framesLeft > 0;
  // A scripted gamepad stands in for the player's hands; the stick passes the dead zone.
  input->SetGamepadConnected(active);
  input->SetGamepadAxis(GamepadAxis::RightTrigger, active ? std::max(mDrive.throttle, 0.0f) : 0.0f);
  input->SetGamepadAxis(GamepadAxis::LeftTrigger, active ? std::max(-mDrive.throttle, 0.0f) : 0.0f);
  float stick = 0.0f;
  if (active && mDrive.steer != 0.0f)
    stick = std::copysign(0.2f + 0.8f * std::fabs(mDrive.steer), mDrive.steer);
  input->SetGamepadAxis(GamepadAxis::LeftX, stick);
  if (active && mDrive.handbrake) {
    input->HoldButton(GamepadButton::South);
  } else {
    input->ReleaseButton(GamepadButton::South);
  }
  if (!active) {
    mDriving = false;
    return;
  }
  --mDrive.framesLeft;
}

}  // namespace pc
