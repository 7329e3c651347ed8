#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/math/Vector3.h"

namespace pc {

class ChaseCamera;
class Rigidbody;
class SceneNode;
class SceneObject;
class UIText;
class WheelCollider;

// The stunt component of a player car: ramps kick the car, gravity zones turn
// gravity upside down, and the car's time in the air and its height are
// measured, with live read-outs while it flies and the best-score panel when a
// landing sets a record. The bests live in the saved progress ("BigAir",
// "HighJump"). It finds the driving screen's texts, the best-score panel and the
// chase camera through GameManager::instance, which must exist before the car
// starts. Main thread only.
class Booster : public Component {
 public:
  // [Units: m/s] velocity change along the direction of motion on a "Booster" trigger.
  static constexpr float kRampKick = 10.0f;
  // Added to the jump value in each rendered frame in the air (not scaled by the frame time).
  static constexpr float kJumpStep = 0.2f;
  // [Units: s] how long the best-score panel shows before the bests are stored.
  static constexpr float kHighScoreTime = 2.0f;
  // [Units: m/s^2] global gravity inside and outside a gravity zone.
  static constexpr Vector3 kZoneGravity{0.0f, 8.0f, 0.0f};
  static constexpr Vector3 kNormalGravity{0.0f, -9.81f, 0.0f};
  // [Units: m] the chase camera's third-person height inside (below the car) and outside a zone.
  static constexpr float kZoneCameraHeight = -1.7f;
  static constexpr float kNormalCameraHeight = 1.7f;
  static constexpr const char* kBoosterTag = "Booster";
  static constexpr const char* kGravityTag = "GravityTrigger";

  // The car's own physical body.
  Ref<Rigidbody> controller;
  // The chase camera on GameManager::instance->MainCamera.
  Ref<ChaseCamera> chaseCamera;
  // The car has been in the air since the last landing.
  bool once = false;
  // The front-left wheel touched the ground in this frame.
  bool IsGounded = false;
  // The car's own object; its world height is the car's height.
  Ref<SceneObject> player;
  // [Units: m] best height: the highest world height the car's origin reached in the air.
  float BigAir = 0.0f;
  // Jump value of the current flight.
  float Jump = 0.0f;
  // Best jump value.
  float Highjump = 0.0f;
  // Live read-outs on the driving screen.
  Ref<UIText> bigAirText;
  Ref<UIText> Jumptext;
  // The best-score panel's texts: its child 0 and its child 1.
  Ref<UIText> highBigAirText;
  Ref<UIText> highJumpText;
  // The only wheel tested for ground contact.
  Ref<WheelCollider> frontLeftWheel;
  // Set on the car template: delete the stored bests when the car starts.
  bool ResetScore = false;

  // "00.0": at least two digits before the point, one after it, to the nearest tenth.
  static std::string FormatValue(float value);

  // Hides the best-score panel and stores both bests.
  void OffHighScore();

  // Inside a gravity zone (entered and not left yet).
  bool insideGravityZone() const { return mInsideGravityZone; }
  // Records announced by a landing whose store is still to come.
  int pendingStores() const { return mPendingStores; }

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
  void OnDestroy() override;

 private:
  void FlightStep();
  void LandingStep();
  void SetGravityZone(bool inside);
  bool AnotherCarInsideGravityZone() const;

  bool mInsideGravityZone = false;
  int mPendingStores = 0;
};

}  // namespace pc
