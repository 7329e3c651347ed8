#include "platform/physics/internal/WorldImpl.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/Log.h"
#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/math/Mathf.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"

namespace pc::physics_internal {

namespace {

// Rays and sweeps longer than this are cut: a whole city fits many times. [Units: m]
constexpr float kMaxQueryDistance = 100000.0f;
// [Units: kg] what a body with every position axis frozen weighs for the solver.
constexpr float kPinnedMass = 1e9f;
// [Units: m] a kinematic body moved further than this in one step was placed, not driven.
constexpr float kPlacedDistance = 10.0f;
// [Units: m/s, rad/s] below these a body may fall asleep (after 2 s).
constexpr float kSleepLinear = 0.2f;
constexpr float kSleepAngular = 0.2f;
// Static inserts after which the broadphase tree is rebuilt before the next step or query.
constexpr int kOptimizeAfterInserts = 256;
// Smallest size of a shape axis, so a flat box still has volume for the solver. [Units: m]
constexpr float kMinExtent = 0.001f;

// The world whose Bullet callbacks are running (one world per runtime).
WorldImpl* gActive = nullptr;

ColliderState* ShapeOwner(const btCollisionShape* shape) {
  return shape ? static_cast<ColliderState*>(shape->getUserPointer()) : nullptr;
}

const ObjectOwner* OwnerOf(const btCollisionObject* obj) {
  return obj ? static_cast<const ObjectOwner*>(obj->getUserPointer()) : nullptr;
}

// Per-child layer filter inside compound bodies.
bool ChildShapesCollide(const btCollisionShape* a, const btCollisionShape* b) {
  ColliderState* ca = ShapeOwner(a);
  ColliderState* cb = ShapeOwner(b);
  if (!ca || !cb || !gActive) return true;
  return gActive->LayersCollide(ca->layer, cb->layer);
}

ColliderState* WrapperCollider(const btCollisionObjectWrapper* w) {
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
    return btCollisionDispatcher::needsCollision(a, b) && mWorld.PairAllowed(a, b);
  }

 private:
  const WorldImpl& mWorld;
};

Vector3 ShapeCenter(const Collider& c) {
  switch (c.shapeType()) {
    case ColliderShape::Box:
      return static_cast<const BoxCollider&>(c).center();
    case ColliderShape::Sphere:
      return static_cast<const SphereCollider&>(c).center();
    case ColliderShape::Capsule:
      return static_cast<const CapsuleCollider&>(c).center();
    case ColliderShape::Mesh:
      return Vector3::zero();
  }
  return Vector3::zero();
}

Vector3 Abs(const Vector3& v) {
  return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

bool Frozen(RigidbodyConstraints set, RigidbodyConstraints flag) {
  return HasFlag(set, flag);
}

// Colliders a query may report: live layer and trigger tests.
bool QueryAccepts(const ColliderState& cs, uint32_t mask, bool triggers) {
  if (cs.trigger && !triggers) return false;
  return (Layers::Bit(cs.collider->owner().layer()) & mask) != 0;
}

bool ObjectMayMatch(const ObjectOwner& o, uint32_t mask, bool triggers) {
  if (o.collider) return QueryAccepts(*o.collider, mask, triggers);
  if (!o.body) return false;
  for (const ColliderState* cs : o.body->children)
    if (QueryAccepts(*cs, mask, triggers)) return true;
  return false;
}

enum class RayResult { Unsupported, Miss, Hit };

// Exact ray against a box (slab test), from outside only. Fractions of from -> to.
RayResult RayBox(const btTransform& t, const btVector3& half, const btVector3& from, const btVector3& to,
                 float& fraction, btVector3& normal) {
  btVector3 o = t.invXform(from);
  btVector3 d = t.invXform(to) - o;
  float enter = 0.0f, leave = 1.0f;
  int axis = -1;
  float side = 0.0f;
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(d[k]) < 1e-12f) {
      if (o[k] < -half[k] || o[k] > half[k]) return RayResult::Miss;
      continue;
    }
    float inv = 1.0f / d[k];
    float t1 = (-half[k] - o[k]) * inv;
    float t2 = (half[k] - o[k]) * inv;
    float s = -1.0f;
    if (t1 > t2) {
      std::swap(t1, t2);
      s = 1.0f;
    }
    if (t1 >= enter) {
      enter = t1;
      axis = k;
      side = s;
    }
    leave = std::min(leave, t2);
    if (enter > leave) return RayResult::Miss;
  }
  if (axis < 0) return RayResult::Miss;  // starts inside
  btVector3 local(0, 0, 0);
  local[axis] = side;
  fraction = enter;
  normal = t.getBasis() * local;
  return RayResult::Hit;
}

RayResult RaySphere(const btVector3& center, float radius, const btVector3& from, const btVector3& to,
                    float& fraction, btVector3& normal) {
  btVector3 d = to - from;
  btVector3 m = from - center;
  float c = m.dot(m) - radius * radius;
  if (c <= 0.0f) return RayResult::Miss;  // starts inside
  float a = d.dot(d);
  float b = m.dot(d);
  if (b >= 0.0f || a <= 0.0f) return RayResult::Miss;
  float disc = b * b - a * c;
  if (disc < 0.0f) return RayResult::Miss;
  float t = (-b - std::sqrt(disc)) / a;
  if (t > 1.0f) return RayResult::Miss;
  fraction = std::max(t, 0.0f);
  normal = (m + d * fraction).normalized();
  return RayResult::Hit;
}

RayResult RayShape(const btCollisionShape* shape, const btTransform& t, const btVector3& from,
                   const btVector3& to, float& fraction, btVector3& normal) {
  switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
      return RayBox(t, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), from, to, fraction,
                    normal);
    case SPHERE_SHAPE_PROXYTYPE:
      return RaySphere(t.getOrigin(), static_cast<const btSphereShape*>(shape)->getRadius(), from, to,
                       fraction, normal);
    default:
      return RayResult::Unsupported;
  }
}

bool AnalyticShape(const btCollisionShape* shape) {
  int type = shape->getShapeType();
  return type == BOX_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE;
}

// Nearest accepted hit along a ray. Boxes and spheres (most of the city and all
// cars) are tested exactly here as the broadphase offers them; meshes and
// capsules go through Bullet's narrowphase.
struct RayCallback : btCollisionWorld::RayResultCallback {
  uint32_t mask = Layers::kAll;
  bool triggers = false;
  const BodyState* exclude = nullptr;
  const WorldImpl* wheelWorld = nullptr;  // wheel casts: filter by the collision matrix
  int wheelLayer = 0;
  btVector3 from, to;
  mutable ColliderState* best = nullptr;
  mutable btVector3 normal{0, 1, 0};
  mutable btScalar bestFraction = 1.0f;

  bool Accepts(const ColliderState& cs) const {
    if (wheelWorld) return !cs.trigger && wheelWorld->LayersCollide(wheelLayer, cs.collider->owner().layer());
    return QueryAccepts(cs, mask, triggers);
  }
  void Record(ColliderState* cs, float fraction, const btVector3& n) const {
    if (fraction >= bestFraction) return;
    bestFraction = fraction;
    best = cs;
    normal = n;
    // Lets Bullet skip mesh triangles beyond the best hit so far.
    const_cast<RayCallback*>(this)->m_closestHitFraction = fraction;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const btCollisionObject* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    const ObjectOwner* o = OwnerOf(obj);
    if (!o || (exclude && o->body == exclude)) return false;
    float fraction = 1.0f;
    btVector3 n;
    if (o->collider) {
      if (!Accepts(*o->collider)) return false;
      RayResult r = RayShape(obj->getCollisionShape(), obj->getWorldTransform(), from, to, fraction, n);
      if (r == RayResult::Unsupported) return true;
      if (r == RayResult::Hit) Record(o->collider, fraction, n);
      return false;
    }
    if (!o->body) return false;
    const btCompoundShape& compound = *o->body->compound;
    const auto& children = o->body->children;
    for (int i = 0; i < static_cast<int>(children.size()); ++i)
      if (!AnalyticShape(compound.getChildShape(i))) return wheelWorld || ObjectMayMatch(*o, mask, triggers);
    for (int i = 0; i < static_cast<int>(children.size()); ++i) {
      if (!Accepts(*children[i])) continue;
      btTransform t = obj->getWorldTransform() * compound.getChildTransform(i);
      if (RayShape(compound.getChildShape(i), t, from, to, fraction, n) == RayResult::Hit)
        Record(children[i], fraction, n);
    }
    return false;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    if (r.m_hitFraction >= bestFraction) return bestFraction;
    int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    ColliderState* cs = WorldImpl::Resolve(r.m_collisionObject, index);
    if (!cs || !Accepts(*cs)) return bestFraction;
    Record(cs, r.m_hitFraction,
           normalInWorldSpace ? r.m_hitNormalLocal
                              : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal);
    m_closestHitFraction = bestFraction;
    return bestFraction;
  }
};

// Whether the casts below handle every shape of an object themselves.
bool AnalyticObject(const ObjectOwner& o, const btCollisionObject* obj) {
  if (o.collider) return AnalyticShape(obj->getCollisionShape());
  if (!o.body) return false;
  const btCompoundShape& compound = *o.body->compound;
  for (int i = 0; i < compound.getNumChildShapes(); ++i)
    if (!AnalyticShape(compound.getChildShape(i))) return false;
  return true;
}

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* probe = nullptr;
  uint32_t mask = Layers::kAll;
  bool triggers = true;
  bool skipAnalytic = false;  // boxes and spheres are looked after by the caller
  float maxDistance = 0.0f;   // contacts closer than this count
  const BodyState* exclude = nullptr;
  std::vector<ColliderState*> found;

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const btCollisionObject* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    const ObjectOwner* o = OwnerOf(obj);
    if (!o || (exclude && o->body == exclude) || !ObjectMayMatch(*o, mask, triggers)) return false;
    return !(skipAnalytic && AnalyticObject(*o, obj));
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    if (cp.getDistance() > maxDistance) return 0;
    bool probeFirst = w0->getCollisionObject() == probe;
    const btCollisionObject* other = probeFirst ? w1->getCollisionObject() : w0->getCollisionObject();
    ColliderState* cs = WorldImpl::Resolve(other, probeFirst ? index1 : index0);
    if (cs && QueryAccepts(*cs, mask, triggers) && std::find(found.begin(), found.end(), cs) == found.end())
      found.push_back(cs);
    return 0;
  }
};

// First touch of a sphere of radius r swept along the segment o + d t (t in 0..1)
// against a box of half extents h at the origin (local frame). A sphere that
// overlaps the box at its start does not hit it.
RayResult SweepSphereBoxLocal(const btVector3& o, const btVector3& d, const btVector3& h, float r,
                              float& fraction, btVector3& normal, btVector3& point) {
  btVector3 start(btClamped(o.x(), -h.x(), h.x()), btClamped(o.y(), -h.y(), h.y()),
                  btClamped(o.z(), -h.z(), h.z()));
  if ((o - start).length2() < r * r) return RayResult::Miss;
  float best = 2.0f;
  // The rounded box is the box grown by r on its faces, with cylinders on its
  // edges and spheres on its corners. Faces first: most hits land there.
  btVector3 grown = h + btVector3(r, r, r);
  bool edges = o.x() >= -grown.x() && o.x() <= grown.x() && o.y() >= -grown.y() && o.y() <= grown.y() &&
               o.z() >= -grown.z() && o.z() <= grown.z();  // starts in a corner gap of the grown box
  float t;
  btVector3 n;
  if (RayBox(btTransform::getIdentity(), grown, o, o + d, t, n) == RayResult::Hit) {
    btVector3 p = o + d * t;
    int outside = 0;
    for (int k = 0; k < 3; ++k) outside += (p[k] < -h[k] || p[k] > h[k]) ? 1 : 0;
    if (outside <= 1)
      best = t;
    else
      edges = true;
  }
  if (edges) {
    for (int k = 0; k < 3; ++k) {
      int i = (k + 1) % 3, j = (k + 2) % 3;
      float a = d[i] * d[i] + d[j] * d[j];
      if (a < 1e-12f) continue;
      for (int si = -1; si <= 1; si += 2)
        for (int sj = -1; sj <= 1; sj += 2) {
          float oi = o[i] - si * h[i], oj = o[j] - sj * h[j];
          float b = oi * d[i] + oj * d[j];
          float c = oi * oi + oj * oj - r * r;
          float disc = b * b - a * c;
          if (c < 0.0f || disc < 0.0f) continue;
          float tc = (-b - std::sqrt(disc)) / a;
          if (tc < 0.0f || tc > 1.0f || tc >= best) continue;
          float along = o[k] + d[k] * tc;
          if (along >= -h[k] && along <= h[k]) best = tc;
        }
    }
    for (int corner = 0; corner < 8; ++corner) {
      btVector3 c((corner & 1) ? h.x() : -h.x(), (corner & 2) ? h.y() : -h.y(),
                  (corner & 4) ? h.z() : -h.z());
      float tc;
      btVector3 nc;
      if (RaySphere(c, r, o, o + d, tc, nc) == RayResult::Hit && tc < best) best = tc;
    }
  }
  if (best > 1.0f) return RayResult::Miss;
  btVector3 center = o + d * best;
  point = btVector3(btClamped(center.x(), -h.x(), h.x()), btClamped(center.y(), -h.y(), h.y()),
                    btClamped(center.z(), -h.z(), h.z()));
  normal = center - point;
  normal = normal.length2() > 1e-12f ? normal.normalized() : -d.normalized();
  fraction = best;
  return RayResult::Hit;
}

RayResult SweepSphereShape(const btCollisionShape* shape, const btTransform& t, float r,
                           const btVector3& from, const btVector3& to, float& fraction, btVector3& normal,
                           btVector3& point) {
  switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      btVector3 o = t.invXform(from);
      btVector3 d = t.invXform(to) - o;
      btVector3 n, p;
      RayResult res = SweepSphereBoxLocal(
          o, d, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), r, fraction, n, p);
      if (res == RayResult::Hit) {
        normal = t.getBasis() * n;
        point = t * p;
      }
      return res;
    }
    case SPHERE_SHAPE_PROXYTYPE: {
      float radius = static_cast<const btSphereShape*>(shape)->getRadius();
      RayResult res = RaySphere(t.getOrigin(), radius + r, from, to, fraction, normal);
      if (res == RayResult::Hit) point = t.getOrigin() + normal * radius;
      return res;
    }
    default:
      return RayResult::Unsupported;
  }
}

struct SweepCallback : btCollisionWorld::ConvexResultCallback {
  uint32_t mask = Layers::kAll;
  bool triggers = false;
  float radius = 0.0f;
  btVector3 from, to;
  const std::vector<ColliderState*>* ignore = nullptr;
  const BodyState* exclude = nullptr;
  mutable ColliderState* best = nullptr;
  mutable btVector3 point;
  mutable btVector3 normal{0, 1, 0};

  void Record(ColliderState* cs, float fraction, const btVector3& n, const btVector3& p) const {
    if (fraction >= m_closestHitFraction) return;
    const_cast<SweepCallback*>(this)->m_closestHitFraction = fraction;
    best = cs;
    normal = n;
    point = p;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const btCollisionObject* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    const ObjectOwner* o = OwnerOf(obj);
    if (!o || (exclude && o->body == exclude) || !ObjectMayMatch(*o, mask, triggers)) return false;
    if (!AnalyticObject(*o, obj)) return true;
    float fraction;
    btVector3 n, p;
    if (o->collider) {
      if (SweepSphereShape(obj->getCollisionShape(), obj->getWorldTransform(), radius, from, to, fraction, n,
                           p) == RayResult::Hit)
        Record(o->collider, fraction, n, p);
      return false;
    }
    const btCompoundShape& compound = *o->body->compound;
    const auto& children = o->body->children;
    for (int i = 0; i < static_cast<int>(children.size()); ++i) {
      if (!QueryAccepts(*children[i], mask, triggers)) continue;
      btTransform t = obj->getWorldTransform() * compound.getChildTransform(i);
      if (SweepSphereShape(compound.getChildShape(i), t, radius, from, to, fraction, n, p) == RayResult::Hit)
        Record(children[i], fraction, n, p);
    }
    return false;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    ColliderState* cs = WorldImpl::Resolve(r.m_hitCollisionObject, index);
    if (!cs || !QueryAccepts(*cs, mask, triggers)) return m_closestHitFraction;
    if (ignore && std::find(ignore->begin(), ignore->end(), cs) != ignore->end()) return m_closestHitFraction;
    Record(cs, r.m_hitFraction,
           normalInWorldSpace ? r.m_hitNormalLocal
                              : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal,
           r.m_hitPointLocal);
    return m_closestHitFraction;
  }
};

}  // namespace

uint64_t PoseStamp(const SceneNode& node, const SceneNode* stop) {
  uint64_t stamp = 1469598103934665603ull;
  for (const SceneNode* n = &node; n && n != stop; n = n->parent()) {
    stamp ^= reinterpret_cast<uintptr_t>(n) + n->version();
    stamp *= 1099511628211ull;
  }
  return stamp;
}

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
  if (o->collider) return o->collider;
  if (!o->body) return nullptr;
  const auto& children = o->body->children;
  if (childIndex >= 0 && childIndex < static_cast<int>(children.size())) return children[childIndex];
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
  bool dynamicA = a->body && !a->collider && !a->body->kinematic;
  bool dynamicB = b->body && !b->collider && !b->body->kinematic;
  if (!dynamicA && !dynamicB) {
    // Kinematic and static things only meet through triggers, and one of them must move.
    bool trigger = (a->collider && a->collider->trigger) || (b->collider && b->collider->trigger);
    if (!trigger || (!a->body && !b->body)) return false;
  }
  return (a->collidesWith & b->layerBits) != 0;
}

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

// ---------------------------------------------------------------------------
// Shapes and placement

bool WorldImpl::BuildShape(ColliderState& cs) {
  const Collider& c = *cs.collider;
  Vector3 s = Abs(c.node().lossyScale());
  cs.scale = c.node().lossyScale();
  cs.shape.reset();
  cs.meshArray.reset();
  cs.volume = 0.0f;
  switch (c.shapeType()) {
    case ColliderShape::Box: {
      const auto& box = static_cast<const BoxCollider&>(c);
      Vector3 half = Vector3::Scale(box.size(), s) * 0.5f;
      half = Vector3::Max(half, {kMinExtent, kMinExtent, kMinExtent});
      cs.shape = std::make_unique<btBoxShape>(ToBt(half));
      cs.volume = 8.0f * half.x * half.y * half.z;
      break;
    }
    case ColliderShape::Sphere: {
      const auto& sphere = static_cast<const SphereCollider&>(c);
      float r = std::max(sphere.radius() * std::max({s.x, s.y, s.z}), kMinExtent);
      cs.shape = std::make_unique<btSphereShape>(r);
      cs.volume = 4.18879f * r * r * r;
      break;
    }
    case ColliderShape::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      int dir = cap.direction();
      float axial = s[dir];
      float radial = std::max(s[(dir + 1) % 3], s[(dir + 2) % 3]);
      float r = std::max(cap.radius() * radial, kMinExtent);
      float cylinder = std::max(cap.height() * axial - 2.0f * r, 0.0f);
      if (dir == 0)
        cs.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
      else if (dir == 2)
        cs.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
      else
        cs.shape = std::make_unique<btCapsuleShape>(r, cylinder);
      cs.volume = Mathf::PI * r * r * cylinder + 4.18879f * r * r * r;
      break;
    }
    case ColliderShape::Mesh: {
      const auto& mesh = static_cast<const MeshCollider&>(c);
      if (mesh.triangleCount() == 0) return false;
      cs.meshVertices.clear();
      cs.meshVertices.reserve(mesh.vertices().size() * 3);
      Vector3 scale = cs.scale;
      for (const Vector3& v : mesh.vertices()) {
        cs.meshVertices.push_back(v.x * scale.x);
        cs.meshVertices.push_back(v.y * scale.y);
        cs.meshVertices.push_back(v.z * scale.z);
      }
      cs.meshIndices = mesh.triangles();
      cs.meshArray = std::make_unique<btTriangleIndexVertexArray>(
          mesh.triangleCount(), cs.meshIndices.data(), static_cast<int>(3 * sizeof(int)),
          static_cast<int>(mesh.vertices().size()), cs.meshVertices.data(),
          static_cast<int>(3 * sizeof(btScalar)));
      cs.shape = std::make_unique<btBvhTriangleMeshShape>(cs.meshArray.get(), true);
      break;
    }
  }
  cs.shape->setUserPointer(&cs);
  cs.shapeDirty = false;
  return true;
}

void WorldImpl::ComputeLocalPose(ColliderState& cs) {
  const SceneNode& n = cs.collider->node();
  Quaternion rot = n.rotation();
  Vector3 pos = n.TransformPoint(ShapeCenter(*cs.collider));
  if (cs.body) {
    const SceneNode& bn = cs.body->rigidbody->node();
    Quaternion inv = Quaternion::Inverse(bn.rotation());
    cs.localPosition = inv * (pos - bn.position());
    cs.localRotation = (inv * rot).normalized();
    cs.poseStamp = PoseStamp(n, &bn);
  } else {
    cs.localPosition = pos;
    cs.localRotation = rot;
    cs.poseStamp = PoseStamp(n);
  }
}

BodyState* WorldImpl::FindBody(const Collider& c, const BodyState* skip) const {
  for (const SceneNode* n = &c.node(); n; n = n->parent()) {
    for (Rigidbody* rb : n->owner().GetComponents<Rigidbody>())
      if (rb->mState && rb->mState != skip && !rb->mState->leaving) return rb->mState;
  }
  return nullptr;
}

void WorldImpl::Insert(btCollisionObject& obj, const ObjectOwner& owner) {
  obj.setUserPointer(const_cast<ObjectOwner*>(&owner));
  obj.setCollisionFlags(obj.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  mWorld->addCollisionObject(&obj);
  ++mInsertsSinceOptimize;
}

void WorldImpl::OptimizeBroadphase() {
  // A city arrives as thousands of inserts; a top-down rebuild makes every later
  // cast walk a balanced tree. Bullet moves objects that stay put into its fixed
  // tree two steps after they arrive, so the rebuild is done again after that.
  if (mInsertsSinceOptimize < kOptimizeAfterInserts) return;
  mInsertsSinceOptimize = 0;
  mBroadphase->optimize();
  mReoptimizeInSteps = 3;
}

void WorldImpl::Place(ColliderState& cs) {
  Collider& c = *cs.collider;
  cs.trigger = c.isTrigger();
  cs.layer = c.owner().layer();
  cs.body = FindBody(c, nullptr);
  if (c.shapeType() == ColliderShape::Mesh && cs.body) {
    Log::Warning("MeshCollider on '" + c.owner().name() + "' is under the rigid body of '" +
                 cs.body->rigidbody->owner().name() +
                 "': mesh colliders are static geometry only, so it takes no part");
    cs.body = nullptr;
    return;
  }
  if (!cs.shape || cs.shapeDirty) {
    if (!BuildShape(cs)) {
      cs.body = nullptr;
      return;  // an empty mesh takes no part until it gets triangles
    }
  }
  ComputeLocalPose(cs);
  cs.owner = ObjectOwner{};
  if (cs.body && !cs.trigger) {
    cs.body->children.push_back(&cs);
    RebuildCompound(*cs.body);
    return;
  }
  cs.object = std::make_unique<btCollisionObject>();
  cs.object->setCollisionShape(cs.shape.get());
  int flags = 0;
  if (cs.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  cs.owner.collider = &cs;
  cs.owner.body = cs.body;
  if (cs.body) {
    // A trigger that rides along with its body.
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    cs.object->setCollisionFlags(flags);
    cs.object->forceActivationState(DISABLE_DEACTIVATION);
    cs.body->triggers.push_back(&cs);
    Vector3 p;
    Quaternion q;
    BodyNodePose(*cs.body, p, q);
    cs.object->setWorldTransform(ToBt(p + q * cs.localPosition, q * cs.localRotation));
  } else {
    flags |= btCollisionObject::CF_STATIC_OBJECT;
    cs.object->setCollisionFlags(flags);
    cs.object->setWorldTransform(ToBt(cs.localPosition, cs.localRotation));
    cs.object->forceActivationState(ISLAND_SLEEPING);
    mStatics.push_back(&cs);
  }
  RefreshOwnerMasks(cs.owner);
  Insert(*cs.object, cs.owner);
  cs.inWorld = true;
}

void WorldImpl::Unplace(ColliderState& cs) {
  if (cs.object) {
    if (cs.inWorld) mWorld->removeCollisionObject(cs.object.get());
    cs.inWorld = false;
    cs.object.reset();
    std::erase(mStatics, &cs);
    if (cs.body) std::erase(cs.body->triggers, &cs);
  } else if (cs.body) {
    std::erase(cs.body->children, &cs);
    RebuildCompound(*cs.body);
  }
  cs.body = nullptr;
  cs.childIndex = -1;
}

void WorldImpl::ReinsertObject(ColliderState& cs) {
  if (!cs.object) return;
  if (cs.inWorld) mWorld->removeCollisionObject(cs.object.get());
  RefreshOwnerMasks(cs.owner);
  mWorld->addCollisionObject(cs.object.get());
  cs.inWorld = true;
}

void WorldImpl::Reattach(const std::vector<ColliderState*>& colliders, const BodyState* skip) {
  for (ColliderState* cs : colliders) {
    BodyState* want = FindBody(*cs->collider, skip);
    bool mesh = cs->collider->shapeType() == ColliderShape::Mesh;
    bool placed = cs->object || cs->body;
    if (mesh ? (placed == !want) : (want == cs->body && placed)) continue;
    Unplace(*cs);
    Place(*cs);
  }
}

void WorldImpl::AddCollider(Collider& c) {
  if (c.mState) return;
  auto owned = std::make_unique<ColliderState>();
  ColliderState& cs = *owned;
  cs.collider = &c;
  c.mState = &cs;
  cs.listIndex = mColliders.size();
  mColliders.push_back(std::move(owned));
  Place(cs);
}

void WorldImpl::RemoveCollider(Collider& c) {
  if (!c.mState) return;
  ColliderState& cs = *c.mState;
  ForgetPairs(&cs);
  Unplace(cs);
  for (auto& [wheel, ws] : mWheels)
    if (ws->hitCollider.get() == &c) ws->hitCollider.reset();
  c.mState = nullptr;
  size_t index = cs.listIndex;
  if (index + 1 != mColliders.size()) {
    std::swap(mColliders[index], mColliders.back());
    mColliders[index]->listIndex = index;
  }
  mColliders.pop_back();
}

void WorldImpl::ColliderChanged(Collider& c) {
  ColliderState* cs = c.mState;
  if (!cs) return;
  Unplace(*cs);
  cs->shapeDirty = true;
  Place(*cs);
}

// ---------------------------------------------------------------------------
// Bodies

void PublishDrawPose(const BodyState& b) {
  const Rigidbody& rb = *b.rigidbody;
  NodeDrawPose& d = rb.node().EditDrawPose();
  d.body = true;
  switch (rb.interpolation()) {
    case RigidbodyInterpolation::None:
      d.blend = NodeDrawPose::Blend::None;
      return;
    case RigidbodyInterpolation::Interpolate:
      d.blend = NodeDrawPose::Blend::Interpolate;
      break;
    case RigidbodyInterpolation::Extrapolate:
      d.blend = NodeDrawPose::Blend::Extrapolate;
      d.velocity = rb.velocity();
      d.angularVelocity = rb.angularVelocity();
      break;
  }
  d.previousPosition = b.previousPosition;
  d.previousRotation = b.previousRotation;
  d.stepPosition = b.writtenPosition;
  d.stepRotation = b.writtenRotation;
  d.stepTime = Time::fixedTime();
  d.stepLength = Time::fixedDeltaTime();
}

void WithdrawBodyDrawPose(SceneNode& node) {
  if (!node.drawPose()) return;
  NodeDrawPose& d = node.EditDrawPose();
  d.body = false;
  if (!d.wheel) node.ClearDrawPose();
}

void WithdrawWheelDrawPose(SceneNode& node) {
  if (!node.drawPose()) return;
  NodeDrawPose& d = node.EditDrawPose();
  d.wheel = false;
  if (!d.body) node.ClearDrawPose();
}

void WorldImpl::BodyNodePose(const BodyState& b, Vector3& position, Quaternion& rotation) {
  btTransform t = b.body->getWorldTransform() * btTransform(btQuaternion::getIdentity(), -ToBt(b.com));
  position = FromBt(t.getOrigin());
  rotation = FromBt(t.getRotation()).normalized();
}

void WorldImpl::UpdateMassProperties(BodyState& b) {
  const Rigidbody& rb = *b.rigidbody;
  float volume = 0.0f;
  Vector3 weighted;
  for (const ColliderState* cs : b.children) {
    volume += cs->volume;
    weighted += cs->localPosition * cs->volume;
  }
  if (rb.mCenterOfMassSet)
    b.com = rb.mCenterOfMass;
  else if (volume > 0.0f)
    b.com = weighted / volume;
  else
    b.com = Vector3::zero();

  float mass = rb.mMass;
  Vector3 inertia;
  if (volume > 0.0f) {
    for (const ColliderState* cs : b.children) {
      float m = mass * cs->volume / volume;
      btVector3 principal;
      cs->shape->calculateLocalInertia(m, principal);
      btMatrix3x3 r(ToBt(cs->localRotation));
      Vector3 d = cs->localPosition - b.com;
      float d2 = d.sqrMagnitude();
      for (int k = 0; k < 3; ++k) {
        float ik = 0.0f;
        for (int j = 0; j < 3; ++j) ik += r[k][j] * r[k][j] * principal[j];
        inertia[k] += ik + m * (d2 - d[k] * d[k]);
      }
    }
  } else {
    inertia = Vector3::one() * (0.1f * mass);  // a 0.5 m ball
  }
  b.inertia = Vector3::Max(inertia, {1e-6f, 1e-6f, 1e-6f});
}

void WorldImpl::RebuildCompound(BodyState& b) {
  btCompoundShape& compound = *b.compound;
  while (compound.getNumChildShapes() > 0) compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);
  UpdateMassProperties(b);
  for (size_t i = 0; i < b.children.size(); ++i) {
    ColliderState* cs = b.children[i];
    cs->childIndex = static_cast<int>(i);
    compound.addChildShape(ToBt(cs->localPosition - b.com, cs->localRotation), cs->shape.get());
  }
  if (b.children.empty()) compound.addChildShape(btTransform::getIdentity(), b.placeholder.get());
  compound.recalculateLocalAabb();
  btVector3 lo, hi;
  compound.getAabb(btTransform::getIdentity(), lo, hi);
  btVector3 size = hi - lo;
  b.sweepRadius = std::max(0.5f * std::min({size.x(), size.y(), size.z()}), 0.01f);

  // The node keeps its pose; the body's origin is its centre of mass.
  const SceneNode& n = b.rigidbody->node();
  btTransform t = ToBt(n.position(), n.rotation()) * btTransform(btQuaternion::getIdentity(), ToBt(b.com));
  b.body->setWorldTransform(t);
  if (!b.kinematic) b.body->setInterpolationWorldTransform(t);
  Reinsert(b);
}

void WorldImpl::Reinsert(BodyState& b) {
  btRigidBody& body = *b.body;
  if (b.inWorld) mWorld->removeRigidBody(&body);
  b.inWorld = false;
  const Rigidbody& rb = *b.rigidbody;
  b.kinematic = rb.mIsKinematic;
  b.detect = rb.mDetectCollisions;
  int flags = body.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  body.setCollisionFlags(flags);
  body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  if (b.kinematic) {
    body.setMassProps(0.0f, btVector3(0, 0, 0));
    body.setInterpolationWorldTransform(body.getWorldTransform());
    body.forceActivationState(DISABLE_DEACTIVATION);
    body.updateInertiaTensor();
  } else {
    body.forceActivationState(ACTIVE_TAG);
    body.setDeactivationTime(0.0f);
  }
  RefreshOwnerMasks(b.owner);
  if (b.leaving) return;
  mWorld->addRigidBody(&body);
  b.inWorld = true;
  ApplyBodySettings(b);
  if (!b.kinematic && rb.mSleepRequested) body.setActivationState(ISLAND_SLEEPING);
  for (ColliderState* t : b.triggers) ReinsertObject(*t);
}

void WorldImpl::ApplyBodySettings(BodyState& b) {
  const Rigidbody& rb = *b.rigidbody;
  btRigidBody& body = *b.body;
  RigidbodyConstraints c = rb.mConstraints;
  btVector3 linear(Frozen(c, RigidbodyConstraints::FreezePositionX) ? 0.0f : 1.0f,
                   Frozen(c, RigidbodyConstraints::FreezePositionY) ? 0.0f : 1.0f,
                   Frozen(c, RigidbodyConstraints::FreezePositionZ) ? 0.0f : 1.0f);
  btVector3 angular(Frozen(c, RigidbodyConstraints::FreezeRotationX) ? 0.0f : 1.0f,
                    Frozen(c, RigidbodyConstraints::FreezeRotationY) ? 0.0f : 1.0f,
                    Frozen(c, RigidbodyConstraints::FreezeRotationZ) ? 0.0f : 1.0f);
  body.setLinearFactor(linear);
  body.setAngularFactor(angular);
  body.setDamping(0.0f, 0.0f);
  if (!b.kinematic) {
    // Bullet's contact solver reads the mass without the axis locks: a body that
    // may not move at all has to weigh "infinitely" much to stop what hits it.
    bool pinned = linear.isZero();
    body.setMassProps(pinned ? kPinnedMass : rb.mMass, ToBt(b.inertia));
    body.updateInertiaTensor();
    body.setLinearVelocity(body.getLinearVelocity() * linear);
    body.setAngularVelocity(body.getAngularVelocity() * angular);
    body.setGravity(rb.mUseGravity ? ToBt(mGravity) : btVector3(0, 0, 0));
  }
  // Continuous modes are handled by StopFastBodies (Bullet's own sweep skips compounds).
  body.setCcdMotionThreshold(0.0f);
}

void WorldImpl::AddBody(Rigidbody& rb) {
  if (rb.mState) return;
  auto owned = std::make_unique<BodyState>();
  BodyState& b = *owned;
  b.rigidbody = &rb;
  b.compound = std::make_unique<btCompoundShape>();
  b.placeholder = std::make_unique<btSphereShape>(0.01f);
  const SceneNode& n = rb.node();
  b.writtenPosition = b.previousPosition = n.position();
  b.writtenRotation = b.previousRotation = n.rotation();
  b.poseStamp = PoseStamp(n);
  b.compound->addChildShape(btTransform::getIdentity(), b.placeholder.get());
  btRigidBody::btRigidBodyConstructionInfo info(rb.mMass, nullptr, b.compound.get(), btVector3(1, 1, 1));
  b.body = std::make_unique<btRigidBody>(info);
  b.body->setSleepingThresholds(kSleepLinear, kSleepAngular);
  b.body->setWorldTransform(ToBt(b.writtenPosition, b.writtenRotation));
  b.body->setUserPointer(&b.owner);
  b.owner.body = &b;
  b.kinematic = rb.mIsKinematic;
  rb.mState = &b;
  mBodies.push_back(std::move(owned));

  // Colliders below that belonged to nothing (or to a body further up) now join it.
  std::vector<ColliderState*> below;
  for (Collider* c : rb.owner().GetComponentsInChildren<Collider>(true))
    if (c->mState) below.push_back(c->mState);
  Reattach(below, nullptr);
  RebuildCompound(b);
  if (!b.kinematic) {
    b.body->setLinearVelocity(ToBt(rb.mVelocity) * b.body->getLinearFactor());
    b.body->setAngularVelocity(ToBt(rb.mAngularVelocity) * b.body->getAngularFactor());
  }
  for (WheelCollider* w : rb.owner().GetComponentsInChildren<WheelCollider>(true)) {
    if (!w->mState) continue;
    RemoveWheel(*w);
    AddWheel(*w);
  }
  PublishDrawPose(b);
}

void WorldImpl::RemoveBody(Rigidbody& rb) {
  BodyState* b = rb.mState;
  if (!b) return;
  b->leaving = true;
  // Keep what it moved at: its colliders stay where the body left them.
  rb.mVelocity = FromBt(b->body->getLinearVelocity());
  rb.mAngularVelocity = FromBt(b->body->getAngularVelocity());
  if (b->inWorld) mWorld->removeRigidBody(b->body.get());
  b->inWorld = false;
  for (ColliderState* cs : b->children) ForgetPairs(cs);
  for (ColliderState* cs : b->triggers) ForgetPairs(cs);
  // Its colliders go to a body further up, or become static geometry.
  std::vector<ColliderState*> below(b->children.begin(), b->children.end());
  below.insert(below.end(), b->triggers.begin(), b->triggers.end());
  for (Collider* c : rb.owner().GetComponentsInChildren<Collider>(true))
    if (c->mState && std::find(below.begin(), below.end(), c->mState) == below.end())
      below.push_back(c->mState);
  Reattach(below, b);
  for (WheelState* w : b->wheels) {
    w->body = FindBodyForWheel(*w->wheel, b);
    w->grounded = false;
    if (w->body) w->body->wheels.push_back(w);
    w->wheel->PublishDrawPose();
  }
  b->wheels.clear();
  rb.mState = nullptr;
  WithdrawBodyDrawPose(rb.node());
  std::erase_if(mBodies, [b](const std::unique_ptr<BodyState>& p) { return p.get() == b; });
}

void WorldImpl::BodyChanged(Rigidbody& rb) {
  if (BodyState* b = rb.mState) Reinsert(*b);
}

void WorldImpl::BodyMassChanged(Rigidbody& rb) {
  if (BodyState* b = rb.mState) RebuildCompound(*b);
}

// ---------------------------------------------------------------------------
// Wheels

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
  ws.body = FindBodyForWheel(w, nullptr);
  if (ws.body) ws.body->wheels.push_back(&ws);
  w.mState = &ws;
  mWheels[&w] = std::move(owned);
  w.PublishDrawPose();
}

void WorldImpl::RemoveWheel(WheelCollider& w) {
  auto it = mWheels.find(&w);
  if (it == mWheels.end()) return;
  WheelState* ws = it->second.get();
  if (ws->body) std::erase(ws->body->wheels, ws);
  w.mState = nullptr;
  mWheels.erase(it);
  WithdrawWheelDrawPose(w.node());
}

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
      PublishDrawPose(b);
    }
    if (moved || b.body->isActive()) SyncFollowingTriggers(b);
  }
}

void WorldImpl::PrepareBodies(float dt) {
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
      b.stepVelocity = FromBt(linear);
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
  for (auto& b : mBodies) PublishDrawPose(*b);
  for (auto& b : mBodies)
    for (WheelState* w : b->wheels) w->wheel->PublishDrawPose();
  CollectContacts();
  DispatchEvents();
}

// ---------------------------------------------------------------------------
// Contacts and events

void WorldImpl::ForgetPairs(const ColliderState* cs) {
  std::erase_if(mTouching, [cs](const auto& entry) { return entry.first.a == cs || entry.first.b == cs; });
  for (PendingContact& p : mNewContacts)
    if (p.a == cs || p.b == cs) p.a = p.b = nullptr;
}

void WorldImpl::CollectContacts() {
  std::unordered_map<PairKey, Touch, PairHash> touching;
  touching.reserve(mTouching.size() + 8);
  mNewContacts.clear();
  std::unordered_map<PairKey, size_t, PairHash> pendingIndex;

  int manifolds = mDispatcher->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = mDispatcher->getManifoldByIndexInternal(i);
    int count = m->getNumContacts();
    if (count == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    if (!PairAllowed(o0, o1)) continue;
    for (int j = 0; j < count; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      ColliderState* c0 = Resolve(o0, pt.m_index0);
      ColliderState* c1 = Resolve(o1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      if (!LayersCollide(c0->layer, c1->layer)) continue;
      bool swapped = c1 < c0;
      PairKey key{swapped ? c1 : c0, swapped ? c0 : c1};
      auto [it, inserted] = touching.try_emplace(key, Touch{c0->trigger || c1->trigger});
      if (inserted && !mTouching.count(key)) {
        pendingIndex[key] = mNewContacts.size();
        mNewContacts.push_back(PendingContact{c0, c1, {}});
      }
      auto pending = pendingIndex.find(key);
      if (pending == pendingIndex.end()) continue;
      PendingContact& pc = mNewContacts[pending->second];
      btManifoldPoint p = pt;
      if (pc.a != c0) {
        // Seen from the other side in this manifold: keep "normal on b, pointing to a".
        p.m_normalWorldOnB = -p.m_normalWorldOnB;
        std::swap(p.m_positionWorldOnA, p.m_positionWorldOnB);
      }
      pc.points.push_back(p);
    }
  }

  mEvents.clear();
  auto bodyOf = [](const ColliderState* cs) { return cs->body ? cs->body->rigidbody : nullptr; };
  auto velocityOf = [](const ColliderState* cs) {
    return cs->body ? cs->body->stepVelocity : Vector3::zero();
  };
  for (const PendingContact& pc : mNewContacts) {
    if (!pc.a || !pc.b) continue;
    Event e;
    e.a = pc.a->collider;
    e.b = pc.b->collider;
    e.bodyA = bodyOf(pc.a);
    e.bodyB = bodyOf(pc.b);
    e.velocityA = velocityOf(pc.a);
    e.velocityB = velocityOf(pc.b);
    if (pc.a->trigger || pc.b->trigger) {
      e.kind = Event::Kind::TriggerEnter;
    } else {
      e.kind = Event::Kind::CollisionEnter;
      for (const btManifoldPoint& p : pc.points) {
        ContactPoint cp;
        cp.point = FromBt((p.m_positionWorldOnA + p.m_positionWorldOnB) * 0.5f);
        cp.normal = FromBt(p.m_normalWorldOnB);
        cp.separation = p.getDistance();
        cp.thisCollider = pc.a->collider;
        cp.otherCollider = pc.b->collider;
        e.contacts.push_back(cp);
        e.impulse += cp.normal * p.getAppliedImpulse();
      }
    }
    mEvents.push_back(std::move(e));
  }
  for (const auto& [key, touch] : mTouching) {
    if (!touch.trigger || touching.count(key)) continue;
    Event e;
    e.kind = Event::Kind::TriggerExit;
    e.a = key.a->collider;
    e.b = key.b->collider;
    e.bodyA = bodyOf(key.a);
    e.bodyB = bodyOf(key.b);
    mEvents.push_back(std::move(e));
  }
  mTouching.swap(touching);
  mNewContacts.clear();
}

namespace {

// The objects that hear about a collider's contacts: its own and its body's.
std::vector<SceneObject*> Receivers(Collider& c, Rigidbody* body) {
  std::vector<SceneObject*> out{&c.owner()};
  if (body && &body->owner() != &c.owner()) out.push_back(&body->owner());
  return out;
}

template <class Fn>
void ForEachComponent(const std::vector<SceneObject*>& objects, Fn&& fn) {
  for (SceneObject* o : objects) {
    Ref<SceneObject> alive(o);
    if (!alive) continue;
    std::vector<Ref<Component>> comps;
    for (Component* c : o->GetComponents<Component>()) comps.emplace_back(c);
    for (const Ref<Component>& c : comps)
      if (Component* live = c.get()) fn(*live);
  }
}

}  // namespace

void WorldImpl::DispatchEvents() {
  std::vector<Event> events;
  events.swap(mEvents);
  for (Event& e : events) {
    if (!e.a || !e.b) continue;
    switch (e.kind) {
      case Event::Kind::CollisionEnter: {
        Collision forA;
        forA.collider = e.b.get();
        forA.rigidbody = e.bodyB.get();
        forA.relativeVelocity = e.velocityB - e.velocityA;
        forA.impulse = e.impulse;
        forA.contacts = e.contacts;
        ForEachComponent(Receivers(*e.a, e.bodyA.get()), [&](Component& c) { c.OnCollisionEnter(forA); });
        if (!e.a || !e.b) break;
        Collision forB;
        forB.collider = e.a.get();
        forB.rigidbody = e.bodyA.get();
        forB.relativeVelocity = e.velocityA - e.velocityB;
        forB.impulse = -e.impulse;
        forB.contacts = e.contacts;
        for (ContactPoint& cp : forB.contacts) {
          cp.normal = -cp.normal;
          std::swap(cp.thisCollider, cp.otherCollider);
        }
        ForEachComponent(Receivers(*e.b, e.bodyB.get()), [&](Component& c) { c.OnCollisionEnter(forB); });
        break;
      }
      case Event::Kind::TriggerEnter:
      case Event::Kind::TriggerExit: {
        bool enter = e.kind == Event::Kind::TriggerEnter;
        ForEachComponent(Receivers(*e.a, e.bodyA.get()), [&](Component& c) {
          if (Collider* other = e.b.get()) enter ? c.OnTriggerEnter(*other) : c.OnTriggerExit(*other);
        });
        if (!e.a || !e.b) break;
        ForEachComponent(Receivers(*e.b, e.bodyB.get()), [&](Component& c) {
          if (Collider* other = e.a.get()) enter ? c.OnTriggerEnter(*other) : c.OnTriggerExit(*other);
        });
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Queries

bool WorldImpl::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                        uint32_t layerMask, bool hitTriggers) {
  CountCast();
  Vector3 dir = direction.normalized();
  if (dir == Vector3::zero() || !(maxDistance > 0.0f) || !origin.IsFinite()) return false;
  float length = std::min(maxDistance, kMaxQueryDistance);
  btVector3 from = ToBt(origin);
  btVector3 to = ToBt(origin + dir * length);
  RayCallback cb;
  cb.mask = layerMask;
  cb.triggers = hitTriggers;
  cb.from = from;
  cb.to = to;
  cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  OptimizeBroadphase();
  mWorld->rayTest(from, to, cb);
  if (!cb.best) return false;
  hit.point = FromBt(from.lerp(to, cb.bestFraction));
  hit.normal = FromBt(cb.normal.normalized());
  hit.distance = cb.bestFraction * length;
  hit.collider = cb.best->collider;
  return true;
}

bool WorldImpl::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                           float maxDistance, uint32_t layerMask, bool hitTriggers) {
  CountCast();
  OptimizeBroadphase();
  Vector3 dir = direction.normalized();
  if (dir == Vector3::zero() || !(maxDistance > 0.0f) || !(radius > 0.0f) || !origin.IsFinite()) return false;
  float length = std::min(maxDistance, kMaxQueryDistance);
  float fraction;
  btVector3 point, normal;
  ColliderState* best = nullptr;
  if (!Sweep(ToBt(origin), radius, ToBt(origin + dir * length), layerMask, hitTriggers, nullptr, fraction,
             point, normal, best))
    return false;
  hit.point = FromBt(point);
  hit.normal = FromBt(normal.normalized());
  hit.distance = fraction * length;
  hit.collider = best->collider;
  return true;
}

bool WorldImpl::Sweep(const btVector3& origin, float radius, const btVector3& target, uint32_t mask,
                      bool triggers, const BodyState* exclude, float& fraction, btVector3& point,
                      btVector3& normal, ColliderState*& hit) const {
  btSphereShape sphere(radius);
  // What the sphere already overlaps at its start is not "hit" by the sweep.
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), origin));
  OverlapCallback overlaps;
  overlaps.probe = &probe;
  overlaps.mask = mask;
  overlaps.triggers = triggers;
  overlaps.skipAnalytic = true;
  overlaps.exclude = exclude;
  overlaps.maxDistance = -1e-4f;
  mWorld->contactTest(&probe, overlaps);

  SweepCallback cb;
  cb.mask = mask;
  cb.triggers = triggers;
  cb.radius = radius;
  cb.ignore = &overlaps.found;
  cb.exclude = exclude;
  cb.from = origin;
  cb.to = target;
  mWorld->convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), origin),
                          btTransform(btQuaternion::getIdentity(), target), cb, 0.0f);
  if (!cb.best) return false;
  fraction = cb.m_closestHitFraction;
  point = cb.point;
  normal = cb.normal;
  hit = cb.best;
  return true;
}

std::vector<Collider*> WorldImpl::OverlapSphere(const Vector3& center, float radius, uint32_t layerMask,
                                                bool hitTriggers) {
  std::vector<Collider*> out;
  if (!(radius > 0.0f) || !center.IsFinite()) return out;
  btSphereShape sphere(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  OverlapCallback cb;
  cb.probe = &probe;
  cb.mask = layerMask;
  cb.triggers = hitTriggers;
  cb.maxDistance = 1e-4f;
  mWorld->contactTest(&probe, cb);
  for (ColliderState* cs : cb.found) out.push_back(cs->collider);
  return out;
}

bool WorldImpl::WheelCast(const btVector3& from, const btVector3& to, const BodyState* own, int wheelLayer,
                          btVector3& point, btVector3& normal, float& fraction, ColliderState*& hit) const {
  RayCallback cb;
  cb.exclude = own;
  cb.wheelWorld = this;
  cb.wheelLayer = wheelLayer;
  cb.from = from;
  cb.to = to;
  cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  mWorld->rayTest(from, to, cb);
  if (!cb.best) return false;
  fraction = cb.bestFraction;
  point = from.lerp(to, fraction);
  normal = cb.normal.normalized();
  hit = cb.best;
  return true;
}

}  // namespace pc::physics_internal
