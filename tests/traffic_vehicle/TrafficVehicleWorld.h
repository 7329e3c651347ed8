#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessRuntime.h"
#include "content/TrafficEffects.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Time.h"
#include "platform/math/Mathf.h"
#include "platform/nav/NavMesh.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleSystem.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/VehicleRefData.h"
#include "traffic/VehicleTrafficData.h"
#include "traffic_vehicle/AICarHandler.h"

namespace pc::test {

// Stands in for the traffic manager's ticks: every frame each vehicle's
// movement tick, every physics step the wheel tick of the vehicles off their rails.
class TrafficTicker : public Component {
 public:
  struct Entry {
    Ref<AICarHandler> handler;
    VehicleTrafficData* record;
  };
  std::vector<Entry> vehicles;

  void Update() override {
    for (Entry& e : vehicles)
      if (e.handler) e.handler->TrafficAIUpdate(Time::deltaTime());
  }
  void FixedUpdate() override {
    for (Entry& e : vehicles)
      if (e.handler && !e.record->IsOnRoad) e.handler->TrafficAIPhysicsUpdate(Time::fixedDeltaTime());
  }
};

// One traffic car as the game's templates build it, with handles to its parts.
struct TrafficCar {
  SceneObject* root = nullptr;
  AICarHandler* handler = nullptr;
  Rigidbody* body = nullptr;
  MeshRenderer* renderer = nullptr;
  SceneObject* hazardsOff = nullptr;
  SceneObject* hazardsOn = nullptr;
  WheelCollider* wheels[4] = {};  // FL, FR, RL, RR
  SceneObject* wheelModels[4] = {};
  AudioSource* fireSound = nullptr;
  std::unique_ptr<VehicleTrafficData> record;
};

// Local height at which both hazard-light models sit when shown. [Units: m]
inline const Vector3 kHazardLightPos{0.0f, 1.1f, -2.0f};

// The traffic car of the tests: a 1000 kg box on four wheel colliders, its
// body renderer with two material slots, hazard-light models and a fire sound.
// Its origin is on the ground between the wheels.
void BuildTrafficCar(SceneObject& root);
// The body look of BuildTrafficCar: a renderer with two material slots on
// `shell`, which becomes the handler's body renderer. Apart from the colliders,
// as the physics and render headers do not mix in one file yet.
void AddCarBodyLook(SceneObject& shell, AICarHandler& handler);
inline Template TrafficCarTemplate() {
  return Template("TrafficCar", BuildTrafficCar);
}

// A static box collider. [Units: m]
SceneObject& AddBox(Scene& s, const char* name, const char* layer, const Vector3& centre,
                    const Vector3& size);

// A headless scene with the traffic manager (the game's effects, sounds and
// layers), flat ground and whatever the test adds, plus a ticker standing in
// for the manager's ticks.
class TrafficVehicleWorld {
 public:
  explicit TrafficVehicleWorld(ActionWhenHit action, std::function<void(Scene&)> extra = {}) {
    audio = &rt.runtime.AddSystem<AudioSystem>();
    rt.Load("Traffic", [this, action, extra](Scene& s) {
      manager = &s.CreateObject("TrafficLaneManager").AddComponent<TrafficLaneManager>();
      manager->TrafficActionWhenHit = action;
      manager->PlayerLayer = Layers::GetMask({"Player"});
      manager->AILayer = Layers::GetMask({"AI"});
      manager->ObstacleLayer = Layers::GetMask({"Obstacle"});
      manager->RoadLayer = Layers::GetMask({"Road"});
      TrafficEffects::ApplyTo(*manager);
      ticker = &s.CreateObject("Ticker").AddComponent<TrafficTicker>();
      if (extra) extra(s);
    });
  }
  ~TrafficVehicleWorld() { NavMesh::SetActive(nullptr); }

  // A traffic car on its rails at `position`, bound as the manager binds a new vehicle.
  TrafficCar& AddCar(const Vector3& position, float yaw = 0.0f) {
    auto car = std::make_unique<TrafficCar>();
    SceneObject& root = Instantiate(TrafficCarTemplate(), position, Quaternion::Euler(0.0f, yaw, 0.0f));
    car->root = &root;
    car->handler = root.GetComponent<AICarHandler>();
    car->body = root.GetComponent<Rigidbody>();
    car->renderer = car->handler->VehicleBodyRenderer.get();
    car->hazardsOff = &root.node().Find("HazardsOff")->owner();
    car->hazardsOn = &root.node().Find("HazardsOn")->owner();
    const char* names[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    for (int i = 0; i < 4; ++i) {
      car->wheels[i] = root.node().Find(names[i])->owner().GetComponent<WheelCollider>();
      car->wheelModels[i] = &root.node().Find(std::string(names[i]) + "/" + names[i] + "Model")->owner();
    }
    car->fireSound = car->handler->BurningAudioSource.get();
    car->record = std::make_unique<VehicleTrafficData>(
        Ref<SceneObject>(root), std::vector<Ref<SceneObject>>{}, Ref<AudioSource>(),
        Ref<Rigidbody>(car->body), Ref<AICarHandler>(car->handler));
    car->record->LastTargetPosition = position;
    car->handler->Setup(Ref<Rigidbody>(car->body), car->record.get(), &car->hazardsOff->node(),
                        &car->hazardsOn->node());
    ticker->vehicles.push_back({Ref<AICarHandler>(car->handler), car->record.get()});
    cars.push_back(std::move(car));
    return *cars.back();
  }

  // A collision as the physics world reports it to `car`: `other` moving at
  // `speed` m/s relative to it, touching at `point`.
  static Collision Hit(Rigidbody& other, float speed, const Vector3& point) {
    Collision c;
    c.relativeVelocity = {0.0f, 0.0f, -speed};
    c.rigidbody = &other;
    ContactPoint contact;
    contact.point = point;
    contact.normal = {0.0f, 0.0f, 1.0f};
    c.contacts.push_back(contact);
    return c;
  }

  // A box body on `layer` to collide with.
  Rigidbody& AddBody(const char* name, const char* layer, const Vector3& position);

  HeadlessRuntime rt;
  AudioSystem* audio = nullptr;
  TrafficLaneManager* manager = nullptr;
  TrafficTicker* ticker = nullptr;
  std::vector<std::unique_ptr<TrafficCar>> cars;
};

// The flat ground of the driving tests: a wide slab on the "Road" layer, its top at y = 0.
void FlatGround(Scene& s);

}  // namespace pc::test
