/*
 * Prepares a pooled spark effect for later use; an object without a particle effect is accepted
 * and leaves Particle empty.
 */
#include "traffic/SparkData.h"

#include "platform/core/SceneObject.h"
#include "platform/render/ParticleSystem.h"

namespace pc {

SparkData::SparkData(SceneObject& obj) : Obj(obj) {
  ParticleSystem* particle = obj.GetComponent<ParticleSystem>();
  if (!particle) particle = obj.GetComponentInChildren<ParticleSystem>(true);
  Particle = particle;
  if (particle) particle->Stop(true);
}

}  // namespace pc
