// Wheels joining and leaving the world and the body they push.

#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/physics/internal/WorldImpl.h"

namespace pc::physics_internal {

// Starts at the wheel's own node and climbs through its parents, so the nearest body wins. `skip`
// lets a caller search as if that body were absent.
BodyState* WorldImpl::FindBodyForWheel(const WheelCollider& w, const BodyState* skip) const {
  for (const SceneNode* n = &w.node(); n; n = n->parent())
    for (Rigidbody* rb : n->owner().GetComponents<Rigidbody>())
      if (rb->mState && rb->mState != skip && !rb->mState->leaving) return rb->mState;
  return nullptr;
}

void WorldImpl::AddWheel(WheelCollider& w) {
  if (w.mState) return;
  auto owned = std::make_unique<WheelState>();
  WheelState& ws = *owned;
  ws.wheel = &w;
  ws.suspensionLength = w.suspensionDistance();
  // Null when no ancestor has a usable body; the wheel is still registered.
  ws.body = FindBodyForWheel(w, nullptr);
  if (ws.body) ws.body->wheels.push_back(&ws);
  w.mState = &ws;
  // Moving the owner leaves the WheelState at its address, so the pointers already handed out stay
  // valid.
  mWheels[&w] = std::move(owned);
  w.PublishDrawPose();
}

void WorldImpl::RemoveWheel(WheelCollider& w) {
  auto it = mWheels.find(&w);
  if (it == mWheels.end()) return;
  WheelState* ws = it->second.get();
  // The body keeps a raw pointer, which must go before the erase below frees the state.
  if (ws->body) std::erase(ws->body->wheels, ws);
  w.mState = nullptr;
  mWheels.erase(it);
  WithdrawWheelDrawPose(w.node());
}

}  // namespace pc::physics_internal
