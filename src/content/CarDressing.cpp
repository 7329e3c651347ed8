#include "content/CarDressing.h"

#include <cmath>
#include <memory>
#include <string>

#include "dressing/CarDriverHandler.h"
#include "platform/anim/Animator.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/math/Mathf.h"
#include "platform/math/Quaternion.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Material.h"
#include "platform/render/MeshBuilder.h"
#include "platform/render/MeshRenderer.h"
#include "stunts/Booster.h"

namespace pc {

namespace {

// The figure is laid out for a body box 0.9 m high and scaled with the body's
// height; x runs toward the driver's door (negative), z forward. [Units: m]
constexpr float kReferenceHeight = 0.9f;
// The driver's seat across the car, as a share of the body's width.
constexpr float kSeatAcross = 0.22f;
constexpr float kHipY = -0.12f, kHipZ = -0.02f;
constexpr float kShoulderY = 0.25f, kShoulderHalf = 0.19f;
constexpr float kLegHalf = 0.1f;
// The steering wheel: centre, tilt of its column and rim radius.
constexpr float kWheelY = 0.13f, kWheelZ = 0.4f;
constexpr float kWheelTilt = 20.0f;  // [Units: deg] the top leans back toward the driver
constexpr float kRimRadius = 0.17f;
// Pedals, below the wheel.
constexpr float kPedalY = -0.24f, kPedalZ = 0.5f;

struct Paint {
  std::shared_ptr<Material> skin = std::make_shared<Material>("DriverSkin", Color{0.85f, 0.66f, 0.52f});
  std::shared_ptr<Material> shirt = std::make_shared<Material>("DriverShirt", Color{0.12f, 0.18f, 0.38f});
  std::shared_ptr<Material> trousers =
      std::make_shared<Material>("DriverTrousers", Color{0.08f, 0.08f, 0.12f});
  std::shared_ptr<Material> cap = std::make_shared<Material>("DriverCap", Color{0.05f, 0.07f, 0.16f});
  std::shared_ptr<Material> wheel = std::make_shared<Material>("SteeringWheel", Color{0.06f, 0.06f, 0.07f});
};

SceneObject& Node(SceneObject& parent, const std::string& name, const Vector3& localPosition) {
  SceneObject& obj = parent.scene()->CreateObject(name, &parent.node());
  obj.SetLayer(parent.layer());
  obj.node().SetLocalPosition(localPosition);
  return obj;
}

// A box drawn on its own child of `joint`, so the joint can turn it.
void Look(SceneObject& joint, const Vector3& centre, const Vector3& size,
          const std::shared_ptr<Material>& paint, const Quaternion& turn = Quaternion::identity()) {
  SceneObject& look = Node(joint, joint.name() + "Look", centre);
  look.node().SetLocalRotation(turn);
  MeshRenderer& r = look.AddComponent<MeshRenderer>(MeshBuilder::Box(size), paint);
  r.castShadows = false;
}

// A segment from a joint to the next one: a box along the offset between them.
void Segment(SceneObject& joint, const Vector3& toNext, float thickness,
             const std::shared_ptr<Material>& paint) {
  Look(joint, toNext * 0.5f, {thickness, thickness, toNext.magnitude()}, paint,
       Quaternion::LookRotation(toNext));
}

struct Limb {
  SceneObject* upper;
  SceneObject* lower;
  SceneObject* end;
};

// Three joints in a row: at `start` (in the parent's space), then `first` and
// `second` further on; the segments are boxes of `thickness`.
Limb BuildLimb(SceneObject& parent, const std::string& name, const Vector3& start, const Vector3& first,
               const Vector3& second, float thickness, const std::shared_ptr<Material>& paint) {
  SceneObject& upper = Node(parent, name + "Upper", start);
  SceneObject& lower = Node(upper, name + "Lower", first);
  SceneObject& end = Node(lower, name + "End", second);
  Segment(upper, first, thickness, paint);
  Segment(lower, second, thickness * 0.85f, paint);
  return {&upper, &lower, &end};
}

void BuildDriver(SceneObject& body, const Vector3& bodySize) {
  const float k = bodySize.y / kReferenceHeight;
  const float seatX = -bodySize.x * kSeatAcross;
  Paint paint;

  // The steering wheel: the grip the hands hold, turned about its own forward axis.
  SceneObject& grip = Node(body, "SteeringWheel", {seatX, kWheelY * k, kWheelZ * k});
  grip.node().SetLocalRotation(Quaternion::Euler(kWheelTilt, 0.0f, 0.0f));
  const float rim = kRimRadius * k, bar = 0.025f * k;
  // An eight-sided rim.
  const float side = 2.0f * rim * std::tan(22.5f * Mathf::Deg2Rad) + bar;
  for (int i = 0; i < 8; ++i) {
    const float angle = 45.0f * static_cast<float>(i);
    const Vector3 at{rim * std::cos(angle * Mathf::Deg2Rad), rim * std::sin(angle * Mathf::Deg2Rad), 0.0f};
    Look(grip, at, {side, bar, bar}, paint.wheel, Quaternion::Euler(0.0f, 0.0f, angle + 90.0f));
  }
  Look(grip, Vector3::zero(), {rim * 2.0f, bar * 0.8f, bar * 0.8f}, paint.wheel);
  Look(grip, {0.0f, 0.0f, 0.1f * k}, {bar * 1.6f, bar * 1.6f, 0.2f * k}, paint.wheel);
  SceneObject& leftGrip = Node(grip, "LeftHandTarget", {-rim, 0.0f, 0.0f});
  SceneObject& rightGrip = Node(grip, "RightHandTarget", {rim, 0.0f, 0.0f});

  // The figure: hips at the seat, everything else hangs off them.
  SceneObject& driver = Node(body, "Driver", {seatX, kHipY * k, kHipZ * k});
  Look(driver, {0.0f, 0.0f, 0.05f * k}, Vector3{0.34f, 0.12f, 0.28f} * k, paint.trousers);
  SceneObject& torso = Node(driver, "Torso", Vector3::zero());
  const float torsoTop = (kShoulderY - kHipY) * k;
  Look(torso, {0.0f, torsoTop * 0.5f, -0.03f * k}, Vector3{0.36f * k, torsoTop, 0.2f * k}, paint.shirt);
  SceneObject& head = Node(torso, "Head", {0.0f, torsoTop + 0.03f * k, -0.02f * k});
  Look(head, {0.0f, 0.09f * k, 0.0f}, Vector3{0.15f, 0.17f, 0.16f} * k, paint.skin);
  Look(head, {0.0f, 0.19f * k, 0.01f * k}, Vector3{0.17f, 0.04f, 0.19f} * k, paint.cap);
  Look(head, {0.0f, 0.165f * k, 0.1f * k}, Vector3{0.15f, 0.015f, 0.07f} * k, paint.cap);

  const float arm = 0.055f * k, leg = 0.08f * k;
  Limb leftArm =
      BuildLimb(torso, "LeftArm", Vector3{-kShoulderHalf * k, torsoTop - 0.02f * k, -0.03f * k},
                Vector3{0.0f, -0.16f, 0.21f} * k, Vector3{0.0f, 0.04f, 0.24f} * k, arm, paint.shirt);
  Limb rightArm =
      BuildLimb(torso, "RightArm", Vector3{kShoulderHalf * k, torsoTop - 0.02f * k, -0.03f * k},
                Vector3{0.0f, -0.16f, 0.21f} * k, Vector3{0.0f, 0.04f, 0.24f} * k, arm, paint.shirt);
  Limb leftLeg =
      BuildLimb(driver, "LeftLeg", Vector3{-kLegHalf * k, 0.0f, 0.02f * k}, Vector3{0.0f, 0.1f, 0.28f} * k,
                Vector3{0.0f, -0.22f, 0.14f} * k, leg, paint.trousers);
  Limb rightLeg =
      BuildLimb(driver, "RightLeg", Vector3{kLegHalf * k, 0.0f, 0.02f * k}, Vector3{0.0f, 0.1f, 0.28f} * k,
                Vector3{0.0f, -0.22f, 0.14f} * k, leg, paint.trousers);
  for (const Limb* hand : {&leftArm, &rightArm})
    Look(*hand->end, {0.0f, 0.0f, 0.03f * k}, Vector3{0.05f, 0.08f, 0.08f} * k, paint.skin);
  for (const Limb* foot : {&leftLeg, &rightLeg})
    Look(*foot->end, {0.0f, 0.0f, 0.05f * k}, Vector3{0.09f, 0.06f, 0.2f} * k, paint.trousers);

  // The pedals the feet rest on.
  SceneObject& leftPedal = Node(body, "LeftFootTarget", {seatX - kLegHalf * k, kPedalY * k, kPedalZ * k});
  SceneObject& rightPedal = Node(body, "RightFootTarget", {seatX + kLegHalf * k, kPedalY * k, kPedalZ * k});
  leftPedal.node().SetLocalRotation(Quaternion::Euler(-30.0f, 0.0f, 0.0f));
  rightPedal.node().SetLocalRotation(Quaternion::Euler(-30.0f, 0.0f, 0.0f));

  Animator& animator = driver.AddComponent<Animator>();
  // Elbows down and out, knees up and a little forward.
  animator.SetLimb(AvatarIKGoal::LeftHand, &leftArm.upper->node(), &leftArm.lower->node(),
                   &leftArm.end->node(), {-0.6f, -1.0f, 0.0f});
  animator.SetLimb(AvatarIKGoal::RightHand, &rightArm.upper->node(), &rightArm.lower->node(),
                   &rightArm.end->node(), {0.6f, -1.0f, 0.0f});
  animator.SetLimb(AvatarIKGoal::LeftFoot, &leftLeg.upper->node(), &leftLeg.lower->node(),
                   &leftLeg.end->node(), {0.0f, 1.0f, 0.3f});
  animator.SetLimb(AvatarIKGoal::RightFoot, &rightLeg.upper->node(), &rightLeg.lower->node(),
                   &rightLeg.end->node(), {0.0f, 1.0f, 0.3f});

  CarDriverHandler& hands = driver.AddComponent<CarDriverHandler>();
  hands.hands = grip;
  hands.IkActive = true;
  hands.IKPoints.LeftHand = leftGrip;
  hands.IKPoints.RightHand = rightGrip;
  hands.IKPoints.LeftFoot = leftPedal;
  hands.IKPoints.RightFoot = rightPedal;
}

}  // namespace

void AddStuntAndDriver(SceneObject& car) {
  car.AddComponent<Booster>();
  SceneNode* body = car.node().Find("Body");
  if (!body) return;
  BoxCollider* box = body->owner().GetComponent<BoxCollider>();
  BuildDriver(body->owner(), box ? box->size() : Vector3{1.8f, 0.9f, 4.2f});
}

}  // namespace pc
