// Ray, sphere and overlap queries, and the sweeps of fast bodies and wheels.

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "platform/core/Layers.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/internal/WorldImpl.h"

namespace pc::physics_internal {

namespace {

// Rays and sweeps longer than this are cut: a whole city fits many times. [Units: m]
constexpr float kMaxQueryDistance = 100000.0f;

// Colliders a query may report: live layer and trigger tests.
bool QueryAccepts(const ColliderState& cs, uint32_t mask, bool triggers) {
  if (cs.trigger && !triggers) return false;
  return (Layers::Bit(cs.collider->owner().layer()) & mask) != 0;
}

// Coarse test for a whole object before any geometry is looked at. One acceptable child lets a
// compound through, so callers still have to test the child that was hit; a body without children
// never matches.
bool ObjectMayMatch(const ObjectOwner& o, uint32_t mask, bool triggers) {
  if (o.collider) return QueryAccepts(*o.collider, mask, triggers);
  if (!o.body) return false;
  for (const ColliderState* cs : o.body->children)
    if (QueryAccepts(*cs, mask, triggers)) return true;
  return false;
}

// Unsupported means the shape needs Bullet's narrowphase; Miss also covers a start inside the
// shape.
enum class RayResult { Unsupported, Miss, Hit };

// Exact ray against a box (slab test), from outside only. Fractions of from -> to.
RayResult RayBox(const btTransform& t, const btVector3& half, const btVector3& from, const btVector3& to,
                 float& fraction, btVector3& normal) {
  // In the box's frame the slabs are axis aligned. The direction keeps its full length, so
  // distances along it come out as fractions of the segment.
  btVector3 o = t.invXform(from);
  btVector3 d = t.invXform(to) - o;
  float enter = 0.0f, leave = 1.0f;
  int axis = -1;
  float side = 0.0f;
  for (int k = 0; k < 3; ++k) {
    // A ray parallel to a slab is between its faces for the whole length or misses; either way the
    // division below is avoided.
    if (std::fabs(d[k]) < 1e-12f) {
      if (o[k] < -half[k] || o[k] > half[k]) return RayResult::Miss;
      continue;
    }
    float inv = 1.0f / d[k];
    // With half extent 1 and x going from -3 to 1, inv is 0.25, t1 is 0.5 and t2 is 1: the ray
    // enters halfway, through the face at -1, with normal -x. Going from 3 to -1 instead, t1
    // exceeds t2, so they are swapped and the normal becomes +x.
    float t1 = (-half[k] - o[k]) * inv;
    float t2 = (half[k] - o[k]) * inv;
    float s = -1.0f;
    if (t1 > t2) {
      std::swap(t1, t2);
      s = 1.0f;
    }
    // The slab entered last decides the face. Equality counts, so a ray that starts exactly on a
    // face and heads inwards hits at fraction 0.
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

// Solves a*t*t + 2*b*t + c = 0 for the entry point, with t as a fraction of the segment. Radius 1
// at the origin and a ray from x = -3 to x = 1 give a = 16, b = -12, c = 8, a discriminant of 16
// and t = (12 - 4) / 16 = 0.5.
RayResult RaySphere(const btVector3& center, float radius, const btVector3& from, const btVector3& to,
                    float& fraction, btVector3& normal) {
  btVector3 d = to - from;
  btVector3 m = from - center;
  float c = m.dot(m) - radius * radius;
  if (c <= 0.0f) return RayResult::Miss;  // starts inside
  float a = d.dot(d);
  float b = m.dot(d);
  // From outside, a ray heading away or sideways cannot reach the sphere; a segment of zero length
  // would divide by zero.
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
      // The margin is part of the box's real size; without it the faces would lie too far in.
      return RayBox(t, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), from, to, fraction,
                    normal);
    case SPHERE_SHAPE_PROXYTYPE:
      return RaySphere(t.getOrigin(), static_cast<const btSphereShape*>(shape)->getRadius(), from, to,
                       fraction, normal);
    default:
      return RayResult::Unsupported;
  }
}

// Has to name the same shapes as the cases of RayShape and SweepSphereShape. The callbacks treat a
// compound of such shapes as fully handled, so a type listed here without a case there would never
// be hit inside a body.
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
  // Both ends must be set before rayTest, because needsCollision already tests geometry against
  // them.
  btVector3 from, to;
  mutable ColliderState* best = nullptr;
  mutable btVector3 normal{0, 1, 0};
  mutable btScalar bestFraction = 1.0f;

  bool Accepts(const ColliderState& cs) const {
    // Wheel casts go by the collision matrix and pass over triggers; mask and triggers play no
    // part.
    if (wheelWorld) return !cs.trigger && wheelWorld->LayersCollide(wheelLayer, cs.collider->owner().layer());
    return QueryAccepts(cs, mask, triggers);
  }
  void Record(ColliderState* cs, float fraction, const btVector3& n) const {
    // Ties keep the earlier hit, and with bestFraction starting at 1 a surface exactly at the far
    // end is not reported.
    if (fraction >= bestFraction) return;
    bestFraction = fraction;
    best = cs;
    normal = n;
    // Lets Bullet skip mesh triangles beyond the best hit so far.
    const_cast<RayCallback*>(this)->m_closestHitFraction = fraction;
  }
  // Bullet asks this for each object whose bounding box the ray may cross. Analytic shapes are
  // settled right here through Record, and false keeps Bullet from testing them again; true hands
  // the object to the narrowphase, which reports through addSingleResult.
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
    // One child that is neither box nor sphere sends the whole compound to Bullet. Wheel casts
    // skip the mask test, since it would judge by fields they leave at their defaults.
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
    // Bullet passes the child index of a compound in m_triangleIndex. For a mesh it is a real
    // triangle number, which Resolve ignores because the object has its own collider.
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
    // The distance is negative when shapes overlap. Sweep passes -0.0001, so mere touching does
    // not count, while OverlapSphere passes 0.0001 and accepts it.
    if (cp.getDistance() > maxDistance) return 0;
    // Bullet may put the probe on either side of the contact, so the other object and its child
    // index are picked by identity.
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
  // The point of the box nearest to the sphere's centre. It equals the centre when that lies
  // inside the box, so overlapping and enclosed starts both leave at the test below.
  btVector3 start(btClamped(o.x(), -h.x(), h.x()), btClamped(o.y(), -h.y(), h.y()),
                  btClamped(o.z(), -h.z(), h.z()));
  if ((o - start).length2() < r * r) return RayResult::Miss;
  float best = 2.0f;
  // The rounded box is the box grown by r on its faces, with cylinders on its
  // edges and spheres on its corners. Faces first: most hits land there.
  btVector3 grown = h + btVector3(r, r, r);
  // The grown box has sharp corners that the rounded box lacks. RayBox reports a miss for a start
  // in such a gap, as it is inside the grown box, so edges and corners must be tried anyway.
  bool edges = o.x() >= -grown.x() && o.x() <= grown.x() && o.y() >= -grown.y() && o.y() <= grown.y() &&
               o.z() >= -grown.z() && o.z() <= grown.z();  // starts in a corner gap of the grown box
  float t;
  btVector3 n;
  if (RayBox(btTransform::getIdentity(), grown, o, o + d, t, n) == RayResult::Hit) {
    btVector3 p = o + d * t;
    // Counts the axes on which the centre is beyond the real box. With h = 1 and r = 0.5, a hit at
    // (1.5, 0.2, 0) counts 1 and lies over a flat face, so it is exact; (1.5, 1.3, 0) counts 2 and
    // lies over an edge, where the rounded surface is further in.
    int outside = 0;
    for (int k = 0; k < 3; ++k) outside += (p[k] < -h[k] || p[k] > h[k]) ? 1 : 0;
    if (outside <= 1)
      best = t;
    else
      edges = true;
  }
  if (edges) {
    // Each k takes the four edges parallel to that axis, as a circle test in the plane of the
    // other two axes.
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
          // A start within the endless cylinder could enter the finite one only through its ends,
          // and the corner spheres cover those.
          if (c < 0.0f || disc < 0.0f) continue;
          float tc = (-b - std::sqrt(disc)) / a;
          if (tc < 0.0f || tc > 1.0f || tc >= best) continue;
          // Beyond the ends of the edge the corner sphere is the surface, not the cylinder.
          float along = o[k] + d[k] * tc;
          if (along >= -h[k] && along <= h[k]) best = tc;
        }
    }
    // Bits 1, 2 and 4 choose the positive side on x, y and z: corner 5 is (+x, -y, +z).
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
  // With a very small radius the centre and the contact point can nearly coincide; the normal then
  // falls back to facing the motion.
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
      // Sweeping a sphere against a sphere equals a ray against one of the summed radius: 1 and
      // 0.5 are tested as 1.5, and the point is then brought back to the real surface at 1.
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
  // Colliders the sphere already overlaps at its start, which Bullet's narrowphase could otherwise
  // report as hits.
  const std::vector<ColliderState*>* ignore = nullptr;
  const BodyState* exclude = nullptr;
  mutable ColliderState* best = nullptr;
  mutable btVector3 point;
  mutable btVector3 normal{0, 1, 0};

  void Record(ColliderState* cs, float fraction, const btVector3& n, const btVector3& p) const {
    // m_closestHitFraction serves as the shared best: Bullet reads it too, so an analytic hit also
    // limits what the narrowphase can still report.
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
    // Bullet delivers a sweep's hit point in world space despite the field's name, so only the
    // normal may need rotating.
    Record(cs, r.m_hitFraction,
           normalInWorldSpace ? r.m_hitNormalLocal
                              : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal,
           r.m_hitPointLocal);
    return m_closestHitFraction;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Queries

bool WorldImpl::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                        uint32_t layerMask, bool hitTriggers) {
  CountCast();
  Vector3 dir = direction.normalized();
  // The negated comparison also turns away a NaN distance, and an infinite one is cut to
  // kMaxQueryDistance below. Whenever the result is false, hit stays as it was.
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
  // This is how far the sphere's centre travelled, not the distance from origin to hit.point.
  hit.distance = fraction * length;
  hit.collider = best->collider;
  return true;
}

// Goes over the world twice: a contact test collects what the sphere overlaps at its start, then
// the sweep passes over those colliders. The output arguments are written only when it returns
// true.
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
  // Boxes and spheres are left out because their sweep code does its own test for an overlapping
  // start.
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
  // skipAnalytic stays off here, since nothing else in this query tests the boxes and spheres.
  cb.maxDistance = 1e-4f;
  mWorld->contactTest(&probe, cb);
  for (ColliderState* cs : cb.found) out.push_back(cs->collider);
  return out;
}

bool WorldImpl::WheelCast(const btVector3& from, const btVector3& to, const BodyState* own, int wheelLayer,
                          btVector3& point, btVector3& normal, float& fraction, ColliderState*& hit) const {
  RayCallback cb;
  // Keeps a wheel from standing on its own body; colliders that follow the body are skipped as
  // well.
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
