// Collider shapes and where they sit: in a body, following one, or static.

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/math/Mathf.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/internal/WorldImpl.h"

namespace pc::physics_internal {

namespace {

// Static inserts after which the broadphase tree is rebuilt before the next step or query.
constexpr int kOptimizeAfterInserts = 256;
// Smallest size of a shape axis, so a flat box still has volume for the solver. [Units: m]
constexpr float kMinExtent = 0.001f;

// A mesh has no centre offset, because its vertices are already placed relative to the node. The
// final return covers a value outside the enum.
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

}  // namespace

// ---------------------------------------------------------------------------
// Shapes and placement

bool WorldImpl::BuildShape(ColliderState& cs) {
  const Collider& c = *cs.collider;
  // A mirrored node has negative scale, which would give negative extents and radii, so the
  // primitive shapes use magnitudes.
  Vector3 s = Abs(c.node().lossyScale());
  // The signed scale is kept as well: mesh vertices need it to come out mirrored, and the sync
  // passes compare it with the node's scale to notice a resize.
  cs.scale = c.node().lossyScale();
  // The shape goes before the array, since a mesh shape holds a bare pointer to it.
  cs.shape.reset();
  cs.meshArray.reset();
  cs.volume = 0.0f;
  switch (c.shapeType()) {
    case ColliderShape::Box: {
      const auto& box = static_cast<const BoxCollider&>(c);
      // Bullet takes half extents. A box of size (2, 0, 4) at scale 1 becomes (1, 0.001, 2) after
      // the clamp below, with volume 8 * 1 * 0.001 * 2 = 0.016.
      Vector3 half = Vector3::Scale(box.size(), s) * 0.5f;
      half = Vector3::Max(half, {kMinExtent, kMinExtent, kMinExtent});
      cs.shape = std::make_unique<btBoxShape>(ToBt(half));
      cs.volume = 8.0f * half.x * half.y * half.z;
      break;
    }
    case ColliderShape::Sphere: {
      const auto& sphere = static_cast<const SphereCollider&>(c);
      // A sphere cannot be stretched, so the largest axis scale wins: radius 0.5 under scale (1,
      // 3, 2) gives 1.5.
      float r = std::max(sphere.radius() * std::max({s.x, s.y, s.z}), kMinExtent);
      cs.shape = std::make_unique<btSphereShape>(r);
      cs.volume = 4.18879f * r * r * r;
      break;
    }
    case ColliderShape::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      int dir = cap.direction();
      float axial = s[dir];
      // The modulo picks the two axes across the capsule; for direction 1 they are 2 and 0.
      float radial = std::max(s[(dir + 1) % 3], s[(dir + 2) % 3]);
      float r = std::max(cap.radius() * radial, kMinExtent);
      // Height includes both round caps, while Bullet wants the straight part alone. Height 2 and
      // radius 0.5 under scale (1, 2, 1) along y give 2 * 2 - 2 * 0.5 = 3. A capsule shorter than
      // its two caps ends up as a sphere.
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
      // Bullet does not copy this data: the array points into meshVertices and meshIndices, so
      // neither may be resized or freed while the shape exists.
      cs.meshArray = std::make_unique<btTriangleIndexVertexArray>(
          mesh.triangleCount(), cs.meshIndices.data(), static_cast<int>(3 * sizeof(int)),
          static_cast<int>(mesh.vertices().size()), cs.meshVertices.data(),
          static_cast<int>(3 * sizeof(btScalar)));
      cs.shape = std::make_unique<btBvhTriangleMeshShape>(cs.meshArray.get(), true);
      break;
    }
  }
  // Leads from a Bullet shape back to its collider state, which therefore must not move in memory.
  cs.shape->setUserPointer(&cs);
  cs.shapeDirty = false;
  return true;
}

// Expresses the collider's world pose in the frame of its body's node, or keeps it in world space
// when there is no body. cs.body must be set first. The stamp is taken against the same frame, so
// a child that merely rides along with its body need not look moved.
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

// Starts at the collider's own node and climbs, so the nearest usable body wins. Bodies that are
// leaving, or the one passed as skip, are passed over in favour of one higher up. Null means the
// collider is static.
BodyState* WorldImpl::FindBody(const Collider& c, const BodyState* skip) const {
  for (const SceneNode* n = &c.node(); n; n = n->parent()) {
    for (Rigidbody* rb : n->owner().GetComponents<Rigidbody>())
      if (rb->mState && rb->mState != skip && !rb->mState->leaving) return rb->mState;
  }
  return nullptr;
}

// The object keeps a pointer to owner, so owner must stay at its address for as long as the object
// is in the world.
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

// Expects a collider that is not placed; callers run Unplace first. A solid collider under a body
// becomes a child of that body's compound and gets no object of its own, while triggers and static
// colliders each get one.
void WorldImpl::Place(ColliderState& cs) {
  Collider& c = *cs.collider;
  cs.trigger = c.isTrigger();
  cs.layer = c.owner().layer();
  cs.body = FindBody(c, nullptr);
  if (c.shapeType() == ColliderShape::Mesh && cs.body) {
    Log::Warning("MeshCollider on '" + c.owner().name() + "' is under the rigid body of '" +
                 cs.body->rigidbody->owner().name() +
                 "': mesh colliders are static geometry only, so it takes no part");
    // With neither body nor object the collider counts as unplaced, which Reattach relies on.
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

// Having an object tells triggers and statics from compound children, and a collider with neither
// passes through untouched. The shape is kept, so Place can reuse it unless it is marked dirty.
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

// Unplace and Place edit mStatics and the bodies' children and triggers, so the list passed in
// must be separate from those.
void WorldImpl::Reattach(const std::vector<ColliderState*>& colliders, const BodyState* skip) {
  for (ColliderState* cs : colliders) {
    BodyState* want = FindBody(*cs->collider, skip);
    bool mesh = cs->collider->shapeType() == ColliderShape::Mesh;
    bool placed = cs->object || cs->body;
    // A mesh is settled when it is placed exactly if no body is above it; other shapes when they
    // already sit under the wanted body, or are static with none wanted.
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
  // Pairs and wheel hits refer to this collider, so they are dropped before its state is destroyed
  // by the pop below.
  ForgetPairs(&cs);
  Unplace(cs);
  for (auto& [wheel, ws] : mWheels)
    if (ws->hitCollider.get() == &c) ws->hitCollider.reset();
  c.mState = nullptr;
  size_t index = cs.listIndex;
  // Swap and pop avoids shifting the list: removing index 1 of 5 moves the last entry to 1, and
  // its listIndex must follow.
  if (index + 1 != mColliders.size()) {
    std::swap(mColliders[index], mColliders.back());
    mColliders[index]->listIndex = index;
  }
  mColliders.pop_back();
}

// Unplacing first means nothing in the world still uses the old shape when Place rebuilds it. This
// edits mStatics, so it must not be called while looping over that list.
void WorldImpl::ColliderChanged(Collider& c) {
  ColliderState* cs = c.mState;
  if (!cs) return;
  Unplace(*cs);
  cs->shapeDirty = true;
  Place(*cs);
}

}  // namespace pc::physics_internal
