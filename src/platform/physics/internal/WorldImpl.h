#pragma once

// Bullet glue of the physics world. Only our .cpp files include this header.
// WorldImpl's members are spread over: WorldImpl.cpp (setup, lookups, layer
// filters), WorldShapes.cpp (collider shapes and placement), WorldBodies.cpp
// (bodies and their draw poses), WorldWheels.cpp, WheelSimulation.cpp,
// WorldStep.cpp, WorldContacts.cpp (contacts and events) and WorldQueries.cpp.

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/SceneNode.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"
#include "platform/physics/Collision.h"
#include "platform/physics/WheelCollider.h"

namespace pc {
class Collider;
class Rigidbody;
struct RaycastHit;
}  // namespace pc

namespace pc::physics_internal {

inline btVector3 ToBt(const Vector3& v) {
  return {v.x, v.y, v.z};
}
inline Vector3 FromBt(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const Quaternion& q) {
  return {q.x, q.y, q.z, q.w};
}
inline Quaternion FromBt(const btQuaternion& q) {
  return {q.x(), q.y(), q.z(), q.w()};
}
inline btTransform ToBt(const Vector3& p, const Quaternion& q) {
  return btTransform(ToBt(q), ToBt(p));
}

struct BodyState;
struct ColliderState;
struct WheelState;
class WorldImpl;

// What a Bullet object's user pointer points at: the compound of a body, or a
// collider's own object (static geometry, a trigger, a mesh), which may follow a body.
struct ObjectOwner {
  BodyState* body = nullptr;
  ColliderState* collider = nullptr;
  uint32_t layerBits = 0;     // layers of the colliders in this object
  uint32_t collidesWith = 0;  // layers they may touch, from the collision matrix
};

struct ColliderState {
  Collider* collider = nullptr;
  size_t listIndex = 0;
  std::unique_ptr<btCollisionShape> shape;
  // Mesh data the Bullet mesh refers to.
  std::vector<btScalar> meshVertices;
  std::vector<int> meshIndices;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;
  // Own object when static, a trigger or a mesh; null inside a body's compound.
  std::unique_ptr<btCollisionObject> object;
  ObjectOwner owner;
  BodyState* body = nullptr;  // the body it belongs to (compound child or a trigger that follows it)
  int childIndex = -1;        // in the body's compound
  int layer = 0;
  bool trigger = false;
  bool inWorld = false;
  bool shapeDirty = false;
  Vector3 scale = Vector3::one();
  // Pose of the shape (centre included) relative to the body's node, or in the world when static.
  Vector3 localPosition;
  Quaternion localRotation;
  uint64_t poseStamp = 0;  // node versions that the pose was derived from
  float volume = 0.0f;
};

struct BodyState {
  Rigidbody* rigidbody = nullptr;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btSphereShape> placeholder;  // keeps an empty body in the broadphase
  std::unique_ptr<btRigidBody> body;
  ObjectOwner owner;
  std::vector<ColliderState*> children;  // index = compound child index
  std::vector<ColliderState*> triggers;  // trigger colliders that follow the body
  std::vector<WheelState*> wheels;
  bool inWorld = false;
  bool kinematic = false;  // as inserted into the world
  bool detect = true;
  bool leaving = false;
  Vector3 com;  // local centre of mass
  Vector3 inertia;
  float sweepRadius = 0.1f;
  // Node pose after our last write (or the last teleport we applied).
  Vector3 writtenPosition;
  Quaternion writtenRotation;
  uint64_t poseStamp = 0;
  // Poses of the last two steps, for interpolation.
  Vector3 previousPosition;
  Quaternion previousRotation;
  // Kinematic moves asked for with MovePosition / MoveRotation.
  bool hasMovePosition = false;
  bool hasMoveRotation = false;
  Vector3 movePosition;
  Quaternion moveRotation;
  // Velocity and centre of mass as the step began (collision reports, sweeps).
  Vector3 stepVelocity;
  btVector3 stepStart{0, 0, 0};
  // Kinematic: moved by frame code (Update) since the last step, and whether its
  // velocity comes from such moves.
  bool movedInFrame = false;
  bool framePaced = false;
};

struct WheelState {
  WheelCollider* wheel = nullptr;
  BodyState* body = nullptr;
  bool grounded = false;
  WheelHit hit;
  Ref<Collider> hitCollider;
  float angularVelocity = 0.0f;  // [rad/s]
  float spinDegrees = 0.0f;
  float suspensionLength = 0.0f;  // [m] from the top of the travel to the wheel centre
  float compression = 0.0f;
  float load = 0.0f;
  bool slipping = false;
  float sprungMass = 0.0f;
};

// The pose the renderer draws a body's node at (NodeDrawPose): its last two
// steps, refreshed whenever they or its interpolation change.
void PublishDrawPose(const BodyState& b);
// Takes back a body's or a wheel's part of a node's draw pose.
void WithdrawBodyDrawPose(SceneNode& node);
void WithdrawWheelDrawPose(SceneNode& node);

// The Bullet owner record of an object (its user pointer).
inline const ObjectOwner* OwnerOf(const btCollisionObject* obj) {
  return obj ? static_cast<const ObjectOwner*>(obj->getUserPointer()) : nullptr;
}

// The world whose Bullet callbacks are running (one world per runtime).
extern WorldImpl* gActive;

// Node versions of a node and its parents (up to `stop`, exclusive): changes
// whenever one of them moved.
// Inline: the step compares one for every static collider in the city.
inline uint64_t PoseStamp(const SceneNode& node, const SceneNode* stop = nullptr) {
  uint64_t stamp = 1469598103934665603ull;
  for (const SceneNode* n = &node; n && n != stop; n = n->parent()) {
    stamp ^= reinterpret_cast<uintptr_t>(n) + n->version();
    stamp *= 1099511628211ull;
  }
  return stamp;
}

class WorldImpl {
 public:
  WorldImpl();
  ~WorldImpl();
  WorldImpl(const WorldImpl&) = delete;
  WorldImpl& operator=(const WorldImpl&) = delete;

  // Components join while enabled and active.
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void ColliderChanged(Collider& c);
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);
  void BodyChanged(Rigidbody& rb);
  void BodyMassChanged(Rigidbody& rb);
  void AddWheel(WheelCollider& w);
  void RemoveWheel(WheelCollider& w);

  void Step(float dt);
  // The scaled game clock at the start of a frame. [Units: s]
  void BeginFrame(double clock);
  // Structure changes (colliders and bodies joining, leaving, changing) apply at
  // once; moved nodes at the next step, or now with this.
  void SyncTransforms();

  bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
               uint32_t layerMask, bool hitTriggers);
  bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                  float maxDistance, uint32_t layerMask, bool hitTriggers);
  std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, uint32_t layerMask,
                                       bool hitTriggers);
  // Suspension cast of a wheel: never hits the wheel's own body or triggers.
  bool WheelCast(const btVector3& from, const btVector3& to, const BodyState* own, int wheelLayer,
                 btVector3& point, btVector3& normal, float& fraction, ColliderState*& hit) const;

  Vector3 gravity() const { return mGravity; }
  void SetGravity(const Vector3& g);
  void IgnoreLayerCollision(int a, int b, bool ignore);
  bool GetIgnoreLayerCollision(int a, int b) const;
  bool LayersCollide(int a, int b) const;

  uint64_t castCount() const { return mCastCount; }
  void CountCast() { ++mCastCount; }
  long long stepCount() const { return mStepCount; }
  float lastStepDt() const { return mLastDt; }
  int bodyCount() const { return static_cast<int>(mBodies.size()); }
  int colliderCount() const { return static_cast<int>(mColliders.size()); }
  int wheelCount() const { return static_cast<int>(mWheels.size()); }
  int simulationObjectCount() const { return mWorld->getNumCollisionObjects(); }

  // Filters used by the broadphase, the dispatcher and the contact report.
  bool PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const;
  // The collider behind a Bullet object and a compound child index.
  static ColliderState* Resolve(const btCollisionObject* obj, int childIndex);

  btDiscreteDynamicsWorld& world() { return *mWorld; }

  // Body data for the components.
  static BodyState* StateOf(const Rigidbody& rb);
  static ColliderState* StateOf(const Collider& c);
  static WheelState* StateOf(const WheelCollider& w);
  // Node pose of a body now (its Bullet pose without the centre-of-mass offset).
  static void BodyNodePose(const BodyState& b, Vector3& position, Quaternion& rotation);
  void ApplyBodySettings(BodyState& b);

 private:
  struct PairKey {
    const ColliderState* a;
    const ColliderState* b;
    bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
  };
  struct PairHash {
    size_t operator()(const PairKey& k) const {
      return std::hash<const void*>()(k.a) * 31u ^ std::hash<const void*>()(k.b);
    }
  };
  struct Touch {
    bool trigger = false;
  };
  struct PendingContact {
    ColliderState* a;
    ColliderState* b;
    std::vector<btManifoldPoint> points;  // normals on b, pointing to a
  };
  struct Event {
    enum class Kind { CollisionEnter, TriggerEnter, TriggerExit };
    Kind kind;
    Ref<Collider> a;
    Ref<Collider> b;
    Ref<Rigidbody> bodyA;
    Ref<Rigidbody> bodyB;
    Vector3 velocityA;
    Vector3 velocityB;
    Vector3 impulse;                     // on a
    std::vector<ContactPoint> contacts;  // as a sees them
  };

  // Placement of a collider: in a body's compound, following a body as a trigger, or static.
  void Place(ColliderState& cs);
  void Unplace(ColliderState& cs);
  BodyState* FindBody(const Collider& c, const BodyState* skip) const;
  BodyState* FindBodyForWheel(const WheelCollider& w, const BodyState* skip) const;
  void Reattach(const std::vector<ColliderState*>& colliders, const BodyState* skip);
  bool BuildShape(ColliderState& cs);
  void ComputeLocalPose(ColliderState& cs);
  void RebuildCompound(BodyState& b);
  void UpdateMassProperties(BodyState& b);
  void Insert(btCollisionObject& obj, const ObjectOwner& owner);
  void OptimizeBroadphase();
  void Reinsert(BodyState& b);
  void ReinsertObject(ColliderState& cs);
  void RefreshOwnerMasks(ObjectOwner& owner);
  void SyncStructure();
  void SyncPoses(float dt);
  void SyncStatics();
  void SyncFollowingTriggers(BodyState& b);
  void PrepareBodies(float dt);
  void WriteBack();
  void StopFastBodies();
  bool Sweep(const btVector3& origin, float radius, const btVector3& target, uint32_t mask, bool triggers,
             const BodyState* exclude, float& fraction, btVector3& point, btVector3& normal,
             ColliderState*& hit) const;
  void CollectContacts();
  void DispatchEvents();
  void ForgetPairs(const ColliderState* cs);
  void SimulateWheels(BodyState& b, float dt);

  Vector3 mGravity{0.0f, -9.81f, 0.0f};
  uint32_t mMatrix[32];
  uint64_t mCastCount = 0;
  long long mStepCount = 0;
  float mLastDt = 0.02f;
  // [Units: s] The frame clock now, and in the frame of the last step (below 0: no step yet).
  double mFrameClock = 0.0;
  double mStepFrameClock = -1.0;
  bool mStructureDirty = false;
  bool mMatrixDirty = false;
  int mInsertsSinceOptimize = 0;
  int mReoptimizeInSteps = 0;

  std::unique_ptr<btDefaultCollisionConfiguration> mConfig;
  std::unique_ptr<btCollisionDispatcher> mDispatcher;
  std::unique_ptr<btDbvtBroadphase> mBroadphase;
  std::unique_ptr<btOverlapFilterCallback> mFilter;
  std::unique_ptr<btSequentialImpulseConstraintSolver> mSolver;
  std::unique_ptr<btDiscreteDynamicsWorld> mWorld;

  std::vector<std::unique_ptr<ColliderState>> mColliders;  // ColliderState::listIndex is the place
  std::vector<std::unique_ptr<BodyState>> mBodies;         // registration order: parents before children
  std::unordered_map<const WheelCollider*, std::unique_ptr<WheelState>> mWheels;
  std::vector<ColliderState*> mStatics;  // own objects that follow their node

  std::unordered_map<PairKey, Touch, PairHash> mTouching;
  std::vector<PendingContact> mNewContacts;
  std::vector<Event> mEvents;
};

}  // namespace pc::physics_internal
