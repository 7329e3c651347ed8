#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace pc {

class SceneObject;
class Rigidbody;
class AudioSource;
class AICarHandlerBase;

// On every traffic vehicle template: the parts of the vehicle the traffic
// manager needs, read from each new instance.
class VehicleRefData : public Component {
 public:
  VehicleRefData();

  // Set in the template: wheel models and the two hazard-light models (their objects).
  std::vector<Ref<SceneObject>> Wheels;
  Ref<SceneObject> HazardLightsOff;
  Ref<SceneObject> HazardLightsOn;
  // Filled when the component wakes, from its own object.
  Ref<AudioSource> HornAudio;
  Ref<SceneObject> ColliderObj;
  Ref<AICarHandlerBase> CarHandlerScript;
  Ref<Rigidbody> Body;

  // Takes the object's own audio source as HornAudio, its first child as
  // ColliderObj, its own rigid body as Body and its own vehicle behaviour (any
  // AICarHandlerBase) as CarHandlerScript.
  void Awake() override;
};

}  // namespace pc
