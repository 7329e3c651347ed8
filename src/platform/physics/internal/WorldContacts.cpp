// Contacts found in a step and the collision and trigger messages they make.

#include <algorithm>

#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/internal/WorldImpl.h"

namespace pc::physics_internal {

// Turns the contact points Bullet holds after a step into enter and exit messages for components.
// Contacts are first reduced to pairs of colliders, and each pair is compared with the set kept in
// mTouching from the previous collection: a new pair queues an enter event, a vanished trigger
// pair an exit event. Dispatch then empties the queue and calls both sides. The sets hold raw
// ColliderState pointers, so a state has to be purged from them before it is freed, while queued
// events hold Refs that are tested before use.
void WorldImpl::ForgetPairs(const ColliderState* cs) {
  std::erase_if(mTouching, [cs](const auto& entry) { return entry.first.a == cs || entry.first.b == cs; });
  // Blanked entries keep their place in the list, and CollectContacts skips them when it builds
  // events.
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
      // Ordering the two addresses gives a pair one key whichever body Bullet lists first, so a
      // swapped manifold does not look like a new contact.
      bool swapped = c1 < c0;
      PairKey key{swapped ? c1 : c0, swapped ? c0 : c1};
      auto [it, inserted] = touching.try_emplace(key, Touch{c0->trigger || c1->trigger});
      // Only a pair absent from the last collection gets a pending entry; for one that was already
      // touching, the lookup below fails and its points are dropped.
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
        // The normal points towards a, so the sum is the push on a: two points with normal (0, 1,
        // 0) and impulses 3 and 5 give (0, 8, 0).
        e.impulse += cp.normal * p.getAppliedImpulse();
      }
    }
    mEvents.push_back(std::move(e));
  }
  for (const auto& [key, touch] : mTouching) {
    // Uses the trigger flag stored when the pair was collected. This has to run before the swap
    // below, which replaces the old set; solid pairs that part send nothing.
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
  // A body on the collider's own object is left out, or its components would be called twice.
  if (body && &body->owner() != &c.owner()) out.push_back(&body->owner());
  return out;
}

template <class Fn>
void ForEachComponent(const std::vector<SceneObject*>& objects, Fn&& fn) {
  for (SceneObject* o : objects) {
    Ref<SceneObject> alive(o);
    if (!alive) continue;
    // Handlers may add or destroy components, so the list is copied into Refs first and each one
    // is tested just before its call.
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
        // The other side's velocity as the receiver sees it: with a moving at 5 along an axis and
        // b at rest, a is told -5 and b is told 5.
        forA.relativeVelocity = e.velocityB - e.velocityA;
        forA.impulse = e.impulse;
        forA.contacts = e.contacts;
        ForEachComponent(Receivers(*e.a, e.bodyA.get()), [&](Component& c) { c.OnCollisionEnter(forA); });
        // The handlers on a's side may have destroyed either collider, so both are tested again
        // before b's side is told.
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

}  // namespace pc::physics_internal
