#include "content/PoliceLights.h"

#include <string>
#include <utility>

#include "dressing/policeSirens.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/ProceduralClips.h"
#include "platform/core/Operations.h"
#include "platform/core/SceneObject.h"
#include "platform/render/LensFlare.h"

namespace pc {

namespace {

// How loud the siren is against the engine and the traffic. [Limit: 0..1]
constexpr float kSirenVolume = 0.55f;
// A flare follows its light's switching within a frame or two, so even the
// quickest pattern shows clear flashes rather than a flicker. [Units: 1/s]
constexpr float kFlashFadeSpeed = 12.0f;
// A lit light's brightness: bright enough that the blue, which reads darker
// than the red, still stands out against a daylight sky.
constexpr float kLitBrightness = 1.0f;

}  // namespace

void AddPoliceLights(SceneObject& car, int vehicleID, const std::vector<LensFlare*>& lights) {
  AudioSource& siren = car.AddComponent<AudioSource>(ProceduralClips::Get(ProceduralClip::Siren));
  siren.loop = true;
  siren.playOnAwake = false;
  siren.SetVolume(kSirenVolume);

  policeSirens& sirens = car.AddComponent<policeSirens>();
  sirens.vehicleID = vehicleID;
  sirens.brightness = kLitBrightness;
  for (LensFlare* light : lights) {
    if (!light) continue;
    light->fadeSpeed = kFlashFadeSpeed;
    // The bar starts fully lit, so the patterns' groups alternate from the first cycle.
    light->brightness = sirens.brightness;
    sirens.Sirens.emplace_back(light);
  }
}

void RegisterPoliceLightOperations() {
  using Op = void (policeSirens::*)();
  const std::pair<const char*, Op> plain[] = {
      {"AlarmSet", &policeSirens::AlarmSet},
      {"AlarmOff", &policeSirens::AlarmOff},
      {"AlarmOn", &policeSirens::AlarmOn},
      {"ToggleSirens", &policeSirens::ToggleSirens},
  };
  for (const auto& [name, op] : plain)
    Operations::Register<policeSirens>(
        "policeSirens", name, [op = op](policeSirens& siren, const std::string&) {
          // The newest car's siren, as the driving screen's button reaches it.
          policeSirens* current = policeSirens::Instance ? policeSirens::Instance.get() : &siren;
          (current->*op)();
        });
}

}  // namespace pc
