/*
 * Gives demo objects their colliders and bodies. A tumbling crate also carries a component that
 * puts it back at its starting point on a timer, so the fall repeats.
 */
#include "tools/render-demo/DemoPhysics.h"

#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"

namespace pc {

namespace {

// Drops its body again every few seconds.
class CrateDrop : public Component {
 public:
  Vector3 from;
  float every = 4.0f;  // [Units: s]

  void Start() override { Reset(); }
  void Update() override {
    mTimer += Time::deltaTime();
    if (mTimer >= every) Reset();
  }

 private:
  void Reset() {
    mTimer = 0.0f;
    node().SetPositionAndRotation(from, Quaternion::Euler(20, 35, 10));
    // Without new velocities the body would carry the speed of its last fall into the next one.
    if (Rigidbody* body = owner().GetComponent<Rigidbody>()) {
      body->SetVelocity(Vector3::zero());
      body->SetAngularVelocity({1.0f, 2.0f, 0.5f});
    }
  }
  float mTimer = 0.0f;
};

}  // namespace

void DemoPhysics::AddGround(SceneObject& object, const Vector3& size) {
  object.AddComponent<BoxCollider>().SetSize(size);
}

void DemoPhysics::MakeTumbling(SceneObject& crate, const Vector3& from) {
  crate.AddComponent<BoxCollider>();
  Rigidbody& body = crate.AddComponent<Rigidbody>();
  body.SetMass(20.0f);
  body.SetInterpolation(RigidbodyInterpolation::Interpolate);
  // Start already moves the crate to this point, so it has to be set before then.
  crate.AddComponent<CrateDrop>().from = from;
}

}  // namespace pc
