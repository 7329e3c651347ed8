// The physics world: Bullet setup, lookups and the layer collision filters.

#include "platform/physics/internal/WorldImpl.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <string>

#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"

namespace pc::physics_internal {

// Sets up the Bullet world and decides which objects, child shapes and layers may touch. Bullet's
// contact callbacks are plain global function pointers, so this pointer is how they reach the
// world; the constructor installs both, and the destructor clears them only if no later world took
// over. Pair filtering works in stages from one layer matrix: whole objects by cached masks in the
// broadphase and dispatcher, then single child shapes inside compounds. A matrix change only sets
// mMatrixDirty; the cached masks keep their old values until RefreshOwnerMasks runs for each
// owner.
WorldImpl* gActive = nullptr;

namespace {

ColliderState* ShapeOwner(const btCollisionShape* shape) {
  return shape ? static_cast<ColliderState*>(shape->getUserPointer()) : nullptr;
}

// Per-child layer filter inside compound bodies.
bool ChildShapesCollide(const btCollisionShape* a, const btCollisionShape* b) {
  ColliderState* ca = ShapeOwner(a);
  ColliderState* cb = ShapeOwner(b);
  // Shapes without an owner, such as the sphere probes of the queries, are let through; the query
  // callbacks filter their results themselves.
  if (!ca || !cb || !gActive) return true;
  return gActive->LayersCollide(ca->layer, cb->layer);
}

ColliderState* WrapperCollider(const btCollisionObjectWrapper* w) {
  // Inside a compound the wrapper holds the child shape, which names its collider. A mesh triangle
  // is a temporary shape without a user pointer, so the object's owner answers instead.
  if (ColliderState* cs = ShapeOwner(w->getCollisionShape())) return cs;
  const ObjectOwner* o = OwnerOf(w->getCollisionObject());
  return o ? o->collider : nullptr;
}

// Contact materials: friction and bounciness averaged over the two colliders.
bool CombineMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                      const btCollisionObjectWrapper* w1, int, int) {
  ColliderState* a = WrapperCollider(w0);
  ColliderState* b = WrapperCollider(w1);
  float fa = a ? a->collider->friction() : 0.6f;
  float fb = b ? b->collider->friction() : 0.6f;
  float ra = a ? a->collider->bounciness() : 0.0f;
  float rb = b ? b->collider->bounciness() : 0.0f;
  // Plain averages: friction 0.6 against 0.2 gives 0.4, and a side without a collider counts as
  // 0.6 friction and no bounce.
  cp.m_combinedFriction = (fa + fb) * 0.5f;
  cp.m_combinedRestitution = (ra + rb) * 0.5f;
  return true;
}

class LayerFilter : public btOverlapFilterCallback {
 public:
  explicit LayerFilter(const WorldImpl& world) : mWorld(world) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    return mWorld.PairAllowed(static_cast<btCollisionObject*>(p0->m_clientObject),
                              static_cast<btCollisionObject*>(p1->m_clientObject));
  }

 private:
  const WorldImpl& mWorld;
};

class Dispatcher : public btCollisionDispatcher {
 public:
  Dispatcher(btCollisionConfiguration* config, const WorldImpl& world)
      : btCollisionDispatcher(config), mWorld(world) {}
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    // Bullet asks the overlap filter when it caches a pair, but asks this before each narrowphase
    // run, so a changed mask or detect flag also reaches pairs that already overlap.
    return btCollisionDispatcher::needsCollision(a, b) && mWorld.PairAllowed(a, b);
  }

 private:
  const WorldImpl& mWorld;
};

}  // namespace

WorldImpl::WorldImpl() {
  for (uint32_t& row : mMatrix) row = Layers::kAll;
  mConfig = std::make_unique<btDefaultCollisionConfiguration>();
  mDispatcher = std::make_unique<Dispatcher>(mConfig.get(), *this);
  mBroadphase = std::make_unique<btDbvtBroadphase>();
  mFilter = std::make_unique<LayerFilter>(*this);
  mBroadphase->getOverlappingPairCache()->setOverlapFilterCallback(mFilter.get());
  mSolver = std::make_unique<btSequentialImpulseConstraintSolver>();
  mWorld = std::make_unique<btDiscreteDynamicsWorld>(mDispatcher.get(), mBroadphase.get(), mSolver.get(),
                                                     mConfig.get());
  mWorld->setGravity(ToBt(mGravity));
  mWorld->getSolverInfo().m_numIterations = 7;
  // Static geometry is moved (and its box updated) only when its node moves.
  mWorld->setForceUpdateAllAabbs(false);
  gActive = this;
  gCompoundChildShapePairCallback = &ChildShapesCollide;
  gCompoundCompoundChildShapePairCallback = &ChildShapesCollide;
  gContactAddedCallback = &CombineMaterials;
}

WorldImpl::~WorldImpl() {
  // Whatever is still registered (objects of a runtime torn down without their
  // OnDisable) lets go of its state here, so no component points into a dead world.
  for (auto& [wheel, state] : mWheels) const_cast<WheelCollider*>(wheel)->mState = nullptr;
  for (auto& state : mColliders) {
    if (state->object && state->inWorld) mWorld->removeCollisionObject(state->object.get());
    state->collider->mState = nullptr;
  }
  for (auto& b : mBodies) {
    if (b->inWorld) mWorld->removeRigidBody(b->body.get());
    b->rigidbody->mState = nullptr;
  }
  mWheels.clear();
  // Bodies go before colliders because their compounds point at shapes that the collider states
  // own.
  mBodies.clear();
  mColliders.clear();
  mWorld.reset();
  if (gActive == this) {
    gActive = nullptr;
    gCompoundChildShapePairCallback = nullptr;
    gCompoundCompoundChildShapePairCallback = nullptr;
    gContactAddedCallback = nullptr;
  }
}

BodyState* WorldImpl::StateOf(const Rigidbody& rb) {
  return rb.mState;
}
ColliderState* WorldImpl::StateOf(const Collider& c) {
  return c.mState;
}
WheelState* WorldImpl::StateOf(const WheelCollider& w) {
  return w.mState;
}

ColliderState* WorldImpl::Resolve(const btCollisionObject* obj, int childIndex) {
  const ObjectOwner* o = OwnerOf(obj);
  if (!o) return nullptr;
  // A collider's own object wins over the body it may follow, and the child index is not looked
  // at: for a mesh it can be a triangle number.
  if (o->collider) return o->collider;
  if (!o->body) return nullptr;
  const auto& children = o->body->children;
  if (childIndex >= 0 && childIndex < static_cast<int>(children.size())) return children[childIndex];
  // Without a usable index only a single child is unambiguous; with none or several the answer is
  // null.
  return children.size() == 1 ? children[0] : nullptr;
}

// ---------------------------------------------------------------------------
// Filters

bool WorldImpl::LayersCollide(int a, int b) const {
  if (a < 0 || a >= 32 || b < 0 || b >= 32) return true;
  return (mMatrix[a] & (1u << b)) != 0;
}

bool WorldImpl::PairAllowed(const btCollisionObject* oa, const btCollisionObject* ob) const {
  const ObjectOwner* a = OwnerOf(oa);
  const ObjectOwner* b = OwnerOf(ob);
  if (!a || !b) return false;
  if (a->body && a->body == b->body) return false;
  if ((a->body && !a->body->detect) || (b->body && !b->body->detect)) return false;
  // An object with its own collider does not count as dynamic, even when it follows a dynamic
  // body.
  bool dynamicA = a->body && !a->collider && !a->body->kinematic;
  bool dynamicB = b->body && !b->collider && !b->body->kinematic;
  if (!dynamicA && !dynamicB) {
    // Kinematic and static things only meet through triggers, and one of them must move.
    bool trigger = (a->collider && a->collider->trigger) || (b->collider && b->collider->trigger);
    if (!trigger || (!a->body && !b->body)) return false;
  }
  // One direction is enough because IgnoreLayerCollision keeps the matrix symmetric. For a
  // compound this only says that some child may touch; ChildShapesCollide and CollectContacts test
  // the single colliders.
  return (a->collidesWith & b->layerBits) != 0;
}

// Folds an object's layers into two masks so that PairAllowed needs a single AND. Children on
// layers 0 and 3 give layerBits 9 and collidesWith as row 0 or'ed with row 3; no children give 0
// in both, which touches nothing. It has to run again when a layer, the child list or the matrix
// changes.
void WorldImpl::RefreshOwnerMasks(ObjectOwner& owner) {
  uint32_t bits = 0;
  if (owner.collider) {
    bits = Layers::Bit(owner.collider->layer);
  } else if (owner.body) {
    for (const ColliderState* cs : owner.body->children) bits |= Layers::Bit(cs->layer);
  }
  uint32_t with = 0;
  for (int l = 0; l < 32; ++l)
    if (bits & (1u << l)) with |= mMatrix[l];
  owner.layerBits = bits;
  owner.collidesWith = with;
}

void WorldImpl::SetGravity(const Vector3& g) {
  mGravity = g;
  mWorld->setGravity(ToBt(g));
  // Every body falls the new way at once, sleeping or not.
  for (auto& b : mBodies) {
    if (b->kinematic) continue;
    // Bullet's own world setGravity passes over sleeping bodies and knows nothing of useGravity,
    // so each body is set again here.
    b->body->setGravity(b->rigidbody->useGravity() ? ToBt(g) : btVector3(0, 0, 0));
    if (b->rigidbody->useGravity() && !b->rigidbody->mSleepRequested) b->body->activate(true);
  }
}

void WorldImpl::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a >= 32 || b < 0 || b >= 32) {
    Log::Error("Physics.IgnoreLayerCollision: layers must be 0..31, got " + std::to_string(a) + " and " +
               std::to_string(b));
    return;
  }
  uint32_t before = mMatrix[a];
  if (ignore) {
    // Both rows are written to keep the matrix symmetric: ignoring 3 and 8 clears bit 8 of row 3
    // and bit 3 of row 8.
    mMatrix[a] &= ~(1u << b);
    mMatrix[b] &= ~(1u << a);
  } else {
    mMatrix[a] |= 1u << b;
    mMatrix[b] |= 1u << a;
  }
  if (before != mMatrix[a]) mMatrixDirty = true;
}

bool WorldImpl::GetIgnoreLayerCollision(int a, int b) const {
  if (a < 0 || a >= 32 || b < 0 || b >= 32) return false;
  return !LayersCollide(a, b);
}

}  // namespace pc::physics_internal
