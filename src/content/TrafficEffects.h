#pragma once

#include <memory>

#include "platform/core/Template.h"

namespace pc {

class AudioClip;
class AudioSource;
class Material;
class SceneObject;
class TrafficLaneManager;

// The look and sound of damaged traffic: the spark burst of a hard hit, the
// smoke, fire and explosion of a vehicle losing health, the burnt body
// material and the two hit sounds. Shared by every traffic vehicle of a scene
// through the traffic manager's settings.
class TrafficEffects {
 public:
  // Spark burst where a vehicle is hit hard; the manager pools five and plays them.
  static Template Sparks();
  // Smoke of a damaged vehicle: emits nothing until the vehicle sets its rate
  // and colour from its health. Rises along its +z (the vehicle turns it upright).
  static Template Smoke();
  // Flames of a burning vehicle; the vehicle sets the rate from its health.
  static Template Fire();
  // One fireball with a dull boom, played when the object appears.
  static Template Explosion();
  // The charred look of a destroyed vehicle.
  static std::shared_ptr<Material> BurntMaterial();
  static std::shared_ptr<AudioClip> BigHitSound();
  static std::shared_ptr<AudioClip> SmallHitSound();

  // Fills the manager's effect settings: the spark template, the three damage
  // templates, the burnt material, both hit sounds, and a hit sound source
  // ("TrafficHitSource", a child of the manager's object) when it has none.
  static void ApplyTo(TrafficLaneManager& manager);
  // A looping fire sound on a child ("FireSound") of a traffic vehicle
  // template, silent until the vehicle starts burning; the vehicle's
  // BurningAudioSource.
  static AudioSource& AddBurningSound(SceneObject& vehicle);
};

}  // namespace pc
