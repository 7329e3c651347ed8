/*
 * Collects a vehicle's parts from its own object on waking; without a child ColliderObj stays
 * empty, while SpawnRandomTrafficVehicle rejects an instance that lacks Body or CarHandlerScript.
 */
#include "traffic/VehicleRefData.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Rigidbody.h"
#include "traffic/AICarHandlerBase.h"

namespace pc {

VehicleRefData::VehicleRefData() = default;

void VehicleRefData::Awake() {
  SceneNode* first = node().childCount() > 0 ? node().GetChild(0) : nullptr;
  ColliderObj = first ? Ref<SceneObject>(first->owner()) : Ref<SceneObject>();
  Body = GetComponent<Rigidbody>();
  HornAudio = GetComponent<AudioSource>();
  CarHandlerScript = GetComponent<AICarHandlerBase>();
}

}  // namespace pc
