/*
 * Shared base for the physics tests: a loaded empty scene, helpers that build boxes and bodies,
 * and a component that stores the callbacks its object receives. A test places objects, advances
 * time with Steps, then reads positions, queries or logs. Each test gets its own runtime through
 * the fixture.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessRuntime.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"

namespace pc::test {

// Records the contact and trigger callbacks its object receives.
struct ContactLog : Component {
  // Holds copies of names and values, so an entry stays readable after the other object has been
  // destroyed.
  struct Enter {
    std::string other;
    std::string otherTag;
    int otherLayer = 0;
    std::string collider;
    Vector3 relativeVelocity;
    std::vector<ContactPoint> contacts;
    bool otherHasBody = false;
  };
  std::vector<Enter> enters;
  std::vector<std::string> triggerEnters;
  std::vector<std::string> triggerExits;

  void OnCollisionEnter(const Collision& c) override {
    // Values are matched to Enter by position, so the order here must follow its fields. The first
    // three describe the other side's main object, while the fourth names the object that carries
    // the collider, which may be a child.
    enters.push_back({c.other().name(), c.other().tag(), c.other().layer(), c.collider->owner().name(),
                      c.relativeVelocity, c.contacts, c.rigidbody != nullptr});
  }
  void OnTriggerEnter(Collider& other) override { triggerEnters.push_back(other.owner().name()); }
  void OnTriggerExit(Collider& other) override { triggerExits.push_back(other.owner().name()); }
};

// A headless runtime with an empty awake scene: objects made after Start wake at once.
class PhysicsTestBase : public ::testing::Test {
 protected:
  PhysicsTestBase() {
    rt.Load("Physics", [](Scene&) {});
  }

  Scene& scene() { return rt.scene(); }

  SceneObject& Object(const std::string& name, const Vector3& position, SceneNode* parent = nullptr) {
    SceneObject& o = scene().CreateObject(name, parent);
    // The position is in world space even with a parent: a child given height 10.5 under a car at
    // 10 sits 0.5 above it.
    o.node().SetPosition(position);
    return o;
  }

  // A static box (no rigid body) of `size` centred at `position`.
  BoxCollider& StaticBox(const std::string& name, const Vector3& position, const Vector3& size,
                         int layer = 0) {
    SceneObject& o = Object(name, position);
    o.SetLayer(layer);
    BoxCollider& box = o.AddComponent<BoxCollider>();
    box.SetSize(size);
    return box;
  }

  // Ground: the top face at y = 0, 200 m square.
  BoxCollider& Ground(int layer = 0) { return StaticBox("Ground", {0, -0.5f, 0}, {200, 1, 200}, layer); }

  Rigidbody& DynamicBox(const std::string& name, const Vector3& position,
                        const Vector3& size = Vector3::one(), float mass = 1.0f) {
    // Leaves the object on its default layer; a test that needs another sets it afterwards.
    SceneObject& o = Object(name, position);
    o.AddComponent<BoxCollider>().SetSize(size);
    Rigidbody& rb = o.AddComponent<Rigidbody>();
    rb.SetMass(mass);
    return rb;
  }

  // Each frame lasts exactly one fixed step, so n frames advance the simulation by n steps.
  void Steps(int n) { rt.Frames(n, Time::fixedDeltaTime()); }

  PhysicsWorld& world() { return PhysicsWorld::Ensure(); }

  HeadlessRuntime rt;
};

}  // namespace pc::test
