#pragma once

#include <vector>

#include "dressing/SirenTiming.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace pc {

class AudioSource;
class LensFlare;
class UIImage;

// The police light bar and siren of a player car. It flashes `Sirens` in the
// timed pattern `vehicleID` picks and owns the siren sound on its own object.
// In the driving scene ("GamePlay") the siren starts 1 s after the car is made;
// in any other scene (the garage) the lights flash and the siren stays silent.
// The last one to wake is Instance; the driving screen's siren button switches
// it through AlarmSet(). Main thread only.
class policeSirens : public Component {
 public:
  static inline Ref<policeSirens> Instance;

  // Lights and siren are switched on.
  bool moop_enabled = true;
  // The flash pattern, 1 to 6 (see SirenCounterReset); any other value writes
  // no delays, so every light toggles on every frame.
  int vehicleID = 0;
  // Brightness of a light while it is lit. [Limit: >= 0]
  float brightness = 0.5f;
  // The lights of the bar, in pattern order.
  std::vector<Ref<LensFlare>> Sirens;
  // One timer per light, same index as Sirens; filled when the component wakes.
  std::vector<SirenTiming> SirenTimer;
  // The siren sound: the audio source on this object, taken when it wakes.
  Ref<AudioSource> sirenAudio;

  // The driving screen's siren icon (`SirenOffPng`), shown while the siren is
  // on; the driving scene's controller hands it to each player car it makes.
  // Empty elsewhere.
  Ref<UIImage> sirenIcon;

  // [Units: s] Delay of the siren sound after it is switched on or woken in the driving scene.
  static constexpr float kSirenStartDelay = 1.0f;
  // The scene in which the siren sounds.
  static constexpr const char* kDrivingSceneName = "GamePlay";

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // Whether lights and siren are switched on.
  bool IsSirenOn() const { return moop_enabled; }

  // Switches lights, siren and the siren icon off and on together: off stops
  // and disables the siren, hides the icon and deactivates every light's
  // object; on enables the siren and starts it after 1 s, shows the icon and
  // activates the lights' objects. The flashing resumes where it stopped.
  void AlarmSet();
  // While switched on: stops and disables the siren; the lights flash on.
  void AlarmOff();
  // While switched on: enables the siren and starts it after 1 s.
  void AlarmOn();
  // Switches lights and siren without the icon: the light components (not
  // their objects) and the siren source follow moop_enabled; on, the siren
  // starts at once.
  void ToggleSirens();
  // Enables or disables every light component.
  void setLightState(bool state);
  // Arms the per-light timers: with `init` a new timer is appended per light
  // first. Every timer is enabled and, for patterns 1 to 6, set to its
  // light's delay (FlashDelay); other patterns leave the timers' values.
  void SirenCounterReset(bool init);

  // [Units: s] The delay of light `index` in pattern `pattern`, or a negative
  // value where the pattern writes none (patterns other than 1 to 6).
  static float FlashDelay(int pattern, int index);

 private:
  void ToggleLight(LensFlare& light) const;
};

}  // namespace pc
