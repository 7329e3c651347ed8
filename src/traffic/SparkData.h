#pragma once

#include "platform/core/Object.h"

namespace pc {

class SceneObject;
class ParticleSystem;

// One pooled spark effect.
struct SparkData {
  // Takes the effect's object, finds its particle effect (on the object itself,
  // else the first one below it) and stops it together with its child effects.
  explicit SparkData(SceneObject& obj);

  Ref<SceneObject> Obj;
  Ref<ParticleSystem> Particle;
};

}  // namespace pc
