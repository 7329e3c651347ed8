#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace pc {

class SceneObject;
class Rigidbody;
class AudioSource;
class AICarHandler;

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
  Ref<AICarHandler> CarHandlerScript;
  Ref<Rigidbody> Body;

  // Takes the object's own audio source as HornAudio, its first child as
  // ColliderObj and its own rigid body as Body. CarHandlerScript is the vehicle
  // behaviour's to fill when it wakes: that component lives in a folder built on
  // top of this one, so this one cannot look it up by type.
  void Awake() override;
};

}  // namespace pc
