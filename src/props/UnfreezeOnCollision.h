#pragma once

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace pc {

class Collider;
class MeshRenderer;
class Rigidbody;

// A physical prop (cone, barrel, crate) that sleeps frozen in place until the
// player's car hits it (a collider tagged "PlayerCollider"); then it is a free,
// falling body until its object is enabled again, which puts it back at its
// spawn pose, frozen. While untouched and out of every camera's view its
// collider is off and its body kinematic, so a prop nobody sees costs nothing
// in the physics world. Starts hidden and, until a camera first sees it,
// unseen; the prop registry shows it.
//
// Body, renderer and collider sit on the prop's own object. A prop missing one
// logs that once when it wakes and skips what needs the missing piece.
class UnfreezeOnCollision : public Component {
 public:
  Ref<Rigidbody> SelfRigidbody;
  Ref<MeshRenderer> SelfRenderer;
  Ref<Collider> SelfCollider;
  // World pose when it woke. [Units: m]
  Vector3 SpawnPosition;
  Quaternion SpawnRotation;
  // The player has hit it since its last reset.
  bool HasTriggered = false;

  static constexpr const char* kPlayerColliderTag = "PlayerCollider";

  void Awake() override;
  void OnEnable() override;
  void OnCollisionEnter(const Collision& collision) override;
  void OnBecameVisible() override;
  void OnBecameInvisible() override;

  // Enables or disables the prop's renderer.
  void Show();
  void Hide();
  // Freezes the prop and puts it to sleep; unless `InitCall`, also puts it
  // back at its spawn pose. Outside the first call a prop the player has not
  // hit since its last reset is left alone.
  void ResetObj(bool InitCall);
};

}  // namespace pc
