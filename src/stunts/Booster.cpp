#include "stunts/Booster.h"

#include <cmath>
#include <cstdio>

#include "platform/core/Scene.h"
#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UIText.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/ChaseCamera.h"
#include "scene/GameManager.h"
#include "scene/SavedProgress.h"

namespace pc {

namespace {

constexpr const char* kBigAirPrefix = "Big Air: ";
constexpr const char* kJumpPrefix = "Jump: ";
constexpr const char* kHighJumpPrefix = "High Jump:";
constexpr const char* kHighBigAirPrefix = "Big Air:";
constexpr const char* kUnit = "m";

void Show(const Ref<UIText>& text, const char* prefix, float value) {
  if (UIText* t = text.get()) t->text = prefix + Booster::FormatValue(value) + kUnit;
}

void Clear(const Ref<UIText>& text) {
  if (UIText* t = text.get()) t->text.clear();
}

UIText* TextOfChild(UIPanel& panel, int index) {
  SceneNode* child = panel.node().GetChild(index);
  return child ? child->owner().GetComponentInChildren<UIText>(true) : nullptr;
}

}  // namespace

std::string Booster::FormatValue(float value) {
  if (!std::isfinite(value)) return std::to_string(value);
  long long tenths = std::llround(std::fabs(static_cast<double>(value)) * 10.0);
  bool negative = value < 0.0f && tenths != 0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%02lld.%lld", negative ? "-" : "", tenths / 10, tenths % 10);
  return buf;
}

void Booster::Start() {
  controller = GetComponent<Rigidbody>();
  player = &owner();
  GameManager* gm = GameManager::instance.get();
  if (gm && gm->MainCamera) chaseCamera = gm->MainCamera->GetComponent<ChaseCamera>();

  BigAir = SavedProgress::GetFloat(SavedProgress::kBigAir, SavedProgress::kBigAirDefault);
  Highjump = SavedProgress::GetFloat(SavedProgress::kHighJump, SavedProgress::kHighJumpDefault);

  if (gm) {
    bigAirText = gm->bigAirText;
    Jumptext = gm->Jumptext;
    if (UIPanel* panel = gm->HighScore.get()) {
      highJumpText = TextOfChild(*panel, 1);
      highBigAirText = TextOfChild(*panel, 0);
    }
  }
  if (auto* car = GetComponent<CarController>()) frontLeftWheel = car->frontLeftWheel();

  if (ResetScore) {
    SavedProgress::DeleteKey(SavedProgress::kHighJump);
    SavedProgress::DeleteKey(SavedProgress::kBigAir);
  }
}

void Booster::Update() {
  // A frame drawn on a stopped clock (pause, the quit dialog) is no time in the
  // air: nothing moved, so nothing is measured.
  if (Time::deltaTime() <= 0.0f) return;
  // A car without its front-left wheel has nothing to measure a flight by.
  WheelCollider* wheel = frontLeftWheel.get();
  if (!wheel) return;
  IsGounded = wheel->isGrounded();
  if (!IsGounded)
    FlightStep();
  else if (once)
    LandingStep();
}

void Booster::FlightStep() {
  if (SceneObject* car = player.get()) {
    float height = car->node().position().y;
    if (height > BigAir) {
      BigAir = height;
      Show(bigAirText, kBigAirPrefix, BigAir);
    }
  }
  Jump += kJumpStep;
  Show(Jumptext, kJumpPrefix, Jump);
  if (Jump > Highjump) Highjump = Jump;
  once = true;
}

void Booster::LandingStep() {
  Clear(bigAirText);
  Clear(Jumptext);
  Jump = 0.0f;
  const float storedJump = SavedProgress::GetFloat(SavedProgress::kHighJump, SavedProgress::kHighJumpDefault);
  const float storedAir = SavedProgress::GetFloat(SavedProgress::kBigAir, SavedProgress::kBigAirDefault);
  if (Highjump == storedJump && BigAir == storedAir) {
    once = false;
    return;
  }
  Show(highJumpText, kHighJumpPrefix, Highjump);
  Show(highBigAirText, kHighBigAirPrefix, BigAir);
  if (GameManager* gm = GameManager::instance.get())
    if (UIPanel* panel = gm->HighScore.get()) panel->Show();
  ++mPendingStores;
  Invoke(
      "OffHighScore",
      [this] {
        if (mPendingStores > 0) --mPendingStores;
        OffHighScore();
      },
      kHighScoreTime);
  once = false;
}

void Booster::OffHighScore() {
  if (GameManager* gm = GameManager::instance.get())
    if (UIPanel* panel = gm->HighScore.get()) panel->Hide();
  SavedProgress::SetFloat(SavedProgress::kBigAir, BigAir);
  SavedProgress::SetFloat(SavedProgress::kHighJump, Highjump);
}

void Booster::OnTriggerEnter(Collider& other) {
  if (other.owner().CompareTag(kBoosterTag)) {
    Rigidbody* body = controller.get();
    if (!body) return;
    Vector3 velocity = body->velocity();
    // A car at rest has no direction of motion and gets no kick.
    if (velocity.sqrMagnitude() < 1e-8f) return;
    body->AddForce(velocity.normalized() * kRampKick, ForceMode::VelocityChange);
  } else if (other.owner().CompareTag(kGravityTag)) {
    SetGravityZone(true);
  }
}

void Booster::OnTriggerExit(Collider& other) {
  if (other.owner().CompareTag(kGravityTag)) SetGravityZone(false);
}

void Booster::SetGravityZone(bool inside) {
  mInsideGravityZone = inside;
  Physics::SetGravity(inside ? kZoneGravity : kNormalGravity);
  if (ChaseCamera* camera = chaseCamera.get())
    camera->SetHeight(inside ? kZoneCameraHeight : kNormalCameraHeight);
}

void Booster::OnDestroy() {
  // The delayed store dies with the component: a record announced in the last
  // 2 s is stored now, so recreating the car or leaving the city keeps it.
  if (mPendingStores > 0) {
    mPendingStores = 0;
    OffHighScore();
  }
  // No exit comes for a car destroyed inside a gravity zone. A car made in its
  // place inside the zone may have entered it already; gravity stays its way.
  if (mInsideGravityZone && !AnotherCarInsideGravityZone()) SetGravityZone(false);
  mInsideGravityZone = false;
}

bool Booster::AnotherCarInsideGravityZone() const {
  Scene* scene = owner().scene();
  if (!scene) return false;
  for (Booster* other : scene->FindObjectsOfType<Booster>(true))
    if (other != this && other->insideGravityZone()) return true;
  return false;
}

}  // namespace pc
