// One fixed step: game-code moves in, the simulation, poses back out.

#include <LinearMath/btTransformUtil.h>

#include <algorithm>

#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/internal/WorldImpl.h"

namespace pc::physics_internal {

namespace {

// [Units: m] a kinematic body moved further than this in one step was placed, not driven.
constexpr float kPlacedDistance = 10.0f;

}  // namespace

// ---------------------------------------------------------------------------
// The step

void WorldImpl::SyncTransforms() {
  SyncStructure();
  SyncPoses(0.0f);
}

void WorldImpl::SyncStructure() {
  if (mMatrixDirty) {
    mMatrixDirty = false;
    for (auto& cs : mColliders)
      if (cs->object) RefreshOwnerMasks(cs->owner);
    for (auto& b : mBodies) Reinsert(*b);
  }
  // Colliders of bodies: layer changes by game code, and colliders moved inside
  // their body (a child node turned or slid).
  for (size_t i = 0; i < mBodies.size(); ++i) {
    BodyState& b = *mBodies[i];
    const SceneNode& bn = b.rigidbody->node();
    bool rebuild = false, reinsert = false;
    for (ColliderState* cs : b.children) {
      int layer = cs->collider->owner().layer();
      if (layer != cs->layer) {
        cs->layer = layer;
        reinsert = true;
      }
      if (PoseStamp(cs->collider->node(), &bn) == cs->poseStamp) continue;
      if (cs->collider->node().lossyScale() != cs->scale) BuildShape(*cs);
      ComputeLocalPose(*cs);
      rebuild = true;
    }
    for (ColliderState* cs : b.triggers) {
      int layer = cs->collider->owner().layer();
      if (layer != cs->layer) {
        cs->layer = layer;
        ReinsertObject(*cs);
      }
      if (PoseStamp(cs->collider->node(), &bn) != cs->poseStamp) ComputeLocalPose(*cs);
    }
    if (rebuild)
      RebuildCompound(b);
    else if (reinsert)
      Reinsert(b);
  }
}

void WorldImpl::SyncStatics() {
  // One pass over the city: most of it never moves, so this is a stamp compare each.
  std::vector<ColliderState*> rescaled;
  for (ColliderState* cs : mStatics) {
    const Collider& c = *cs->collider;
    int layer = c.owner().layer();
    if (layer != cs->layer) {
      cs->layer = layer;
      ReinsertObject(*cs);
    }
    const SceneNode& n = c.node();
    uint64_t stamp = PoseStamp(n);
    if (stamp == cs->poseStamp) continue;
    if (n.lossyScale() != cs->scale) {
      rescaled.push_back(cs);
      continue;
    }
    ComputeLocalPose(*cs);
    cs->object->setWorldTransform(ToBt(cs->localPosition, cs->localRotation));
    mWorld->updateSingleAabb(cs->object.get());
  }
  for (ColliderState* cs : rescaled) ColliderChanged(*cs->collider);
}

void WorldImpl::SyncFollowingTriggers(BodyState& b) {
  if (b.triggers.empty()) return;
  Vector3 p;
  Quaternion q;
  BodyNodePose(b, p, q);
  for (ColliderState* cs : b.triggers) {
    cs->object->setWorldTransform(ToBt(p + q * cs->localPosition, q * cs->localRotation));
    if (cs->inWorld) mWorld->updateSingleAabb(cs->object.get());
  }
}

void WorldImpl::SyncPoses(float dt) {
  SyncStatics();

  for (auto& owned : mBodies) {
    BodyState& b = *owned;
    const SceneNode& n = b.rigidbody->node();
    uint64_t stamp = PoseStamp(n);
    Vector3 p = b.writtenPosition;
    Quaternion q = b.writtenRotation;
    bool moved = false;
    if (stamp != b.poseStamp) {
      p = n.position();
      q = n.rotation();
      moved = p != b.writtenPosition || q != b.writtenRotation;
      b.poseStamp = stamp;
    }
    if (b.kinematic) {
      if (dt > 0.0f) {
        b.previousPosition = b.writtenPosition;
        b.previousRotation = b.writtenRotation;
      }
      if (b.hasMovePosition) {
        p = b.movePosition;
        moved = true;
      }
      if (b.hasMoveRotation) {
        q = b.moveRotation;
        moved = true;
      }
    }
    if (moved) {
      btTransform t = ToBt(p, q) * btTransform(btQuaternion::getIdentity(), ToBt(b.com));
      // A kinematic body that jumps further than it could drive in a step was
      // placed (spawned, parked, brought back): no velocity from that.
      if (b.kinematic && (p - b.writtenPosition).sqrMagnitude() > kPlacedDistance * kPlacedDistance)
        b.body->setInterpolationWorldTransform(t);
      b.body->setWorldTransform(t);
      if (!b.kinematic) {
        // A teleport: no sweep, no smear in the drawn pose.
        b.body->setInterpolationWorldTransform(t);
        b.body->activate(true);
        b.rigidbody->mSleepRequested = false;
        b.previousPosition = p;
        b.previousRotation = q;
      }
      b.writtenPosition = p;
      b.writtenRotation = q;
      if (b.inWorld) mWorld->updateSingleAabb(b.body.get());
      if (b.rigidbody->interpolation() != RigidbodyInterpolation::None) PublishDrawPose(b);
    }
    if (moved || b.body->isActive()) SyncFollowingTriggers(b);
  }
}

void WorldImpl::BeginFrame(double clock) {
  mFrameClock = clock;
  // Moves made since the last step's write-back were made by frame code.
  for (auto& b : mBodies)
    if (b->kinematic && PoseStamp(b->rigidbody->node()) != b->poseStamp) b->movedInFrame = true;
}

void WorldImpl::PrepareBodies(float dt) {
  // Game code moves kinematic bodies once a frame, and frames and steps need not
  // line up (a 60 Hz display over 50 Hz steps): the move a step sees was made
  // over the frames since the last step, not over one step.
  const double elapsed = mStepFrameClock < 0.0 ? dt : mFrameClock - mStepFrameClock;
  mStepFrameClock = mFrameClock;
  int iterations = 0;
  btVector3 gravity = ToBt(mGravity);
  for (auto& owned : mBodies) {
    BodyState& b = *owned;
    btRigidBody& body = *b.body;
    const Rigidbody& rb = *b.rigidbody;
    if (b.kinematic) {
      // What Bullet will derive from the move: the body's velocity for this step.
      btVector3 linear, angular;
      btTransformUtil::calculateVelocity(body.getInterpolationWorldTransform(), body.getWorldTransform(), dt,
                                         linear, angular);
      // Its velocity as it met things: the move over the time it took. A move
      // made in frame code took the frames since the last step; a second step
      // in the same frame sees no new move, and the body goes on as it went.
      const bool frameMove = b.movedInFrame;
      b.movedInFrame = false;
      if (frameMove) {
        b.stepVelocity = FromBt(linear) * (elapsed > 1e-6 ? static_cast<float>(dt / elapsed) : 1.0f);
        b.framePaced = true;
      } else if (!b.framePaced || elapsed > 1e-6) {
        b.stepVelocity = FromBt(linear);
        b.framePaced = false;
      }
      continue;
    }
    if (!body.isActive()) {
      b.stepVelocity = Vector3::zero();
      continue;
    }
    btVector3 v = body.getLinearVelocity() * std::max(0.0f, 1.0f - rb.mDrag * dt);
    btVector3 w = body.getAngularVelocity() * std::max(0.0f, 1.0f - rb.mAngularDrag * dt);
    float wMax = rb.mMaxAngularVelocity;
    if (w.length2() > wMax * wMax) w *= wMax / w.length();
    body.setLinearVelocity(v);
    body.setAngularVelocity(w);
    body.setGravity(rb.mUseGravity ? gravity : btVector3(0, 0, 0));
    b.stepVelocity = FromBt(v);
    b.stepStart = body.getCenterOfMassPosition();
    iterations = std::max(iterations, rb.mSolverIterations + rb.mSolverVelocityIterations);
  }
  mWorld->getSolverInfo().m_numIterations = iterations > 0 ? iterations : 7;
}

// Bullet only sweeps convex bodies, and ours are compounds: a body in a
// continuous mode that moved more than its own size in the step is swept here
// and put back where it first touched something. It keeps its velocity, so the
// next step meets the contact (and reports it) as if it had been found in time.
void WorldImpl::StopFastBodies() {
  for (auto& owned : mBodies) {
    BodyState& b = *owned;
    if (b.kinematic || !b.inWorld || !b.detect || !b.body->isActive()) continue;
    if (b.rigidbody->mCollisionDetectionMode == CollisionDetectionMode::Discrete) continue;
    btVector3 end = b.body->getCenterOfMassPosition();
    if ((end - b.stepStart).length2() <= b.sweepRadius * b.sweepRadius) continue;
    float fraction;
    btVector3 point, normal;
    ColliderState* hit = nullptr;
    if (!Sweep(b.stepStart, b.sweepRadius, end, b.owner.collidesWith, false, &b, fraction, point, normal,
               hit))
      continue;
    btTransform t = b.body->getWorldTransform();
    t.setOrigin(b.stepStart.lerp(end, fraction));
    b.body->setWorldTransform(t);
    b.body->setInterpolationWorldTransform(t);
    mWorld->updateSingleAabb(b.body.get());
  }
}

void WorldImpl::WriteBack() {
  for (auto& owned : mBodies) {
    BodyState& b = *owned;
    SceneNode& n = b.rigidbody->node();
    if (b.kinematic) {
      if (b.hasMovePosition || b.hasMoveRotation) {
        b.hasMovePosition = b.hasMoveRotation = false;
        n.SetPositionAndRotation(b.writtenPosition, b.writtenRotation);
      }
      continue;
    }
    b.previousPosition = b.writtenPosition;
    b.previousRotation = b.writtenRotation;
    if (!b.body->isActive()) continue;
    Vector3 p;
    Quaternion q;
    BodyNodePose(b, p, q);
    b.writtenPosition = p;
    b.writtenRotation = q;
    n.SetPositionAndRotation(p, q);
  }
  // After every write, so a body below another one does not count its parent's move as a teleport.
  for (auto& b : mBodies) b->poseStamp = PoseStamp(b->rigidbody->node());
}

void WorldImpl::Step(float dt) {
  if (dt <= 0.0f) return;
  mLastDt = dt;
  OptimizeBroadphase();
  SyncStructure();
  SyncPoses(dt);
  PrepareBodies(dt);
  for (auto& b : mBodies)
    if (!b->wheels.empty()) SimulateWheels(*b, dt);
  gActive = this;
  mWorld->stepSimulation(dt, 0);
  ++mStepCount;
  if (mReoptimizeInSteps > 0 && --mReoptimizeInSteps == 0) mBroadphase->optimize();
  StopFastBodies();
  WriteBack();
  // Bodies drawn at their node (no interpolation) published that when they joined.
  for (auto& b : mBodies) {
    if (b->rigidbody->interpolation() != RigidbodyInterpolation::None) PublishDrawPose(*b);
    for (WheelState* w : b->wheels) w->wheel->PublishDrawPose();
  }
  CollectContacts();
  DispatchEvents();
}

}  // namespace pc::physics_internal
