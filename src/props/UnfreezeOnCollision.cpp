/*
 * Moves a prop between frozen, struck and reset states from engine callbacks. Awake caches the
 * components and the pose, then hides, freezes and parks the prop as unseen. While it is
 * untouched, the visibility callbacks switch its collider and kinematic state; a hit by the player
 * sets HasTriggered, after which they change only interpolation and the next OnEnable restores the
 * pose.
 */
#include "props/UnfreezeOnCollision.h"

#include <string>

#include "platform/core/Log.h"
#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"

namespace pc {

void UnfreezeOnCollision::Awake() {
  SelfRigidbody = Ref<Rigidbody>(GetComponent<Rigidbody>());
  SelfRenderer = Ref<MeshRenderer>(GetComponent<MeshRenderer>());
  SelfCollider = Ref<Collider>(GetComponent<Collider>());
  if (!SelfRigidbody || !SelfRenderer || !SelfCollider) {
    std::string missing;
    // Joins the absent parts with commas: without a body and a collider the text is "rigid body,
    // collider".
    for (const auto& [absent, what] :
         {std::pair{!SelfRigidbody, "rigid body"}, std::pair{!SelfRenderer, "renderer"},
          std::pair{!SelfCollider, "collider"}})
      if (absent) missing += std::string(missing.empty() ? "" : ", ") + what;
    Log::Warning("UnfreezeOnCollision on \"" + owner().name() + "\" has no " + missing +
                 " on its own object; the prop skips what needs it");
  }
  SpawnPosition = node().position();
  SpawnRotation = node().rotation();
  Hide();
  ResetObj(true);
  // No camera has seen it yet: it starts as an unseen prop, without a collider
  // and kinematic, until the first render pass that sees it.
  OnBecameInvisible();
}

void UnfreezeOnCollision::OnEnable() {
  // Does nothing for an untouched prop, because ResetObj returns early while HasTriggered is
  // false.
  ResetObj(false);
}

void UnfreezeOnCollision::Show() {
  // Changes only the renderer; collider and body follow in OnBecameVisible once a camera sees the
  // prop.
  if (SelfRenderer) SelfRenderer->SetEnabled(true);
}

void UnfreezeOnCollision::Hide() {
  if (SelfRenderer) SelfRenderer->SetEnabled(false);
}

void UnfreezeOnCollision::ResetObj(bool InitCall) {
  if (!HasTriggered && !InitCall) return;
  HasTriggered = false;
  Rigidbody* body = SelfRigidbody.get();
  if (!body) return;
  body->SetUseGravity(false);
  body->SetConstraints(RigidbodyConstraints::FreezeAll);
  if (InitCall) {
    body->SetSolverIterations(1);
    body->SetSolverVelocityIterations(1);
  } else {
    node().SetPositionAndRotation(SpawnPosition, SpawnRotation);
    // Knocked over, it may still have been rolling: it stands still at its spot.
    body->SetVelocity(Vector3::zero());
    body->SetAngularVelocity(Vector3::zero());
  }
  // Comes after the pose and velocity writes, so that none of them can wake the body again.
  body->Sleep();
}

void UnfreezeOnCollision::OnCollisionEnter(const Collision& collision) {
  if (HasTriggered) return;
  if (!collision.collider || !collision.collider->owner().CompareTag(kPlayerColliderTag)) return;
  Rigidbody* body = SelfRigidbody.get();
  if (!body) return;
  body->SetConstraints(RigidbodyConstraints::None);
  body->SetInterpolation(RigidbodyInterpolation::Interpolate);
  body->SetUseGravity(true);
  // ResetObj left the body asleep, so it is woken once its constraints are lifted and gravity is
  // on.
  body->WakeUp();
  HasTriggered = true;
}

void UnfreezeOnCollision::OnBecameVisible() {
  Rigidbody* body = SelfRigidbody.get();
  if (!body) return;
  if (HasTriggered) {
    body->SetInterpolation(RigidbodyInterpolation::Interpolate);
    return;
  }
  body->SetDetectCollisions(true);
  if (SelfCollider) SelfCollider->SetEnabled(true);
  // The body turns dynamic but stays in place, since FreezeAll holds until the player hits it.
  body->SetKinematic(false);
}

void UnfreezeOnCollision::OnBecameInvisible() {
  Rigidbody* body = SelfRigidbody.get();
  if (!body) return;
  // A struck prop keeps its collider and stays dynamic out of view, so it can finish falling; only
  // the smoothing for display is dropped.
  if (HasTriggered) {
    body->SetInterpolation(RigidbodyInterpolation::None);
    return;
  }
  body->SetDetectCollisions(false);
  if (SelfCollider) SelfCollider->SetEnabled(false);
  body->SetKinematic(true);
}

}  // namespace pc
