#include "dressing/policeSirens.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/render/LensFlare.h"
#include "platform/ui/UIImage.h"

namespace pc {

namespace {

// Flash delays by pattern, for lights 0 and 1, lights 2 to 4, and lights 5 on. [Units: s]
struct PatternDelays {
  float first;
  float middle;
  float rest;
};
constexpr PatternDelays kPatterns[] = {
    {0.2f, 0.2f, 0.2f},     // 1: every light together
    {0.15f, 0.15f, 0.15f},  // 2: every light together, faster
    {0.0f, 0.35f, 0.35f},   // 3: the first pair against the others
    {0.0f, 0.35f, 0.35f},   // 4: as 3
    {0.0f, 0.15f, 0.25f},   // 5: three groups
    {0.0f, 0.25f, 0.5f},    // 6: three groups, slower
};

}  // namespace

float policeSirens::FlashDelay(int pattern, int index) {
  if (pattern < 1 || pattern > 6 || index < 0) return -1.0f;
  const PatternDelays& d = kPatterns[pattern - 1];
  if (index <= 1) return d.first;
  if (index <= 4) return d.middle;
  return d.rest;
}

void policeSirens::Awake() {
  sirenAudio = Ref<AudioSource>(GetComponent<AudioSource>());
  Instance = Ref<policeSirens>(this);
  SirenCounterReset(true);
  if (!sirenAudio) return;
  // The scene this car lives in: the garage builds its display cars before it becomes active.
  const Scene* scene = owner().scene();
  if (scene && scene->name() == kDrivingSceneName) {
    sirenAudio->PlayDelayed(kSirenStartDelay);
  } else {
    sirenAudio->Stop();
    sirenAudio->SetEnabled(false);
  }
}

void policeSirens::OnDestroy() {
  // A newer car's siren may have woken since; it stays the instance.
  if (Instance.get() == this) Instance.reset();
}

void policeSirens::SirenCounterReset(bool init) {
  for (size_t i = 0; i < Sirens.size(); ++i) {
    if (init) SirenTimer.emplace_back();
    if (i >= SirenTimer.size()) break;
    SirenTiming& timing = SirenTimer[i];
    timing.SetEnabled(true);
    const float delay = FlashDelay(vehicleID, static_cast<int>(i));
    if (delay >= 0.0f) timing.SetTimer(delay);
  }
}

void policeSirens::ToggleLight(LensFlare& light) const {
  light.brightness = light.brightness > 0.0f ? 0.0f : brightness;
}

void policeSirens::Update() {
  if (!moop_enabled) return;
  const float dt = Time::deltaTime();
  const size_t count = Sirens.size() < SirenTimer.size() ? Sirens.size() : SirenTimer.size();
  for (size_t i = 0; i < count; ++i) {
    SirenTiming& timing = SirenTimer[i];
    if (timing.enabled()) timing.SetTimer(timing.timer() - dt);
    if (timing.timer() > 0.0f || !timing.enabled()) continue;
    timing.SetEnabled(false);
    // The last light closes the cycle: every timer is armed again, also those
    // of the lights already handled this frame.
    if (i + 1 == Sirens.size()) SirenCounterReset(false);
    if (LensFlare* light = Sirens[i].get()) ToggleLight(*light);
  }
}

void policeSirens::AlarmSet() {
  if (moop_enabled) {
    moop_enabled = false;
    if (sirenAudio) {
      sirenAudio->Stop();
      sirenAudio->SetEnabled(false);
    }
    if (sirenIcon) sirenIcon->owner().SetActive(false);
    for (const Ref<LensFlare>& light : Sirens)
      if (light) light->owner().SetActive(false);
  } else {
    moop_enabled = true;
    if (sirenAudio) {
      sirenAudio->SetEnabled(true);
      sirenAudio->PlayDelayed(kSirenStartDelay);
    }
    if (sirenIcon) sirenIcon->owner().SetActive(true);
    for (const Ref<LensFlare>& light : Sirens)
      if (light) light->owner().SetActive(true);
  }
}

void policeSirens::AlarmOff() {
  if (!moop_enabled || !sirenAudio) return;
  sirenAudio->Stop();
  sirenAudio->SetEnabled(false);
}

void policeSirens::AlarmOn() {
  if (!moop_enabled || !sirenAudio) return;
  sirenAudio->SetEnabled(true);
  sirenAudio->PlayDelayed(kSirenStartDelay);
}

void policeSirens::ToggleSirens() {
  moop_enabled = !moop_enabled;
  setLightState(moop_enabled);
  if (!sirenAudio) return;
  sirenAudio->SetEnabled(moop_enabled);
  if (moop_enabled) sirenAudio->Play();
}

void policeSirens::setLightState(bool state) {
  for (const Ref<LensFlare>& light : Sirens)
    if (light) light->SetEnabled(state);
}

}  // namespace pc
