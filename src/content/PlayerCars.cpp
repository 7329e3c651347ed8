#include "content/PlayerCars.h"

#include <memory>
#include <string>

#include "content/Looks.h"
#include "dressing/policeSirens.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/vehicle/CameraConfig.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/CarRig.h"

namespace pc {

namespace {

// One car's authored values. Speeds in km/h, masses in kg, distances in m.
struct PlayerCarDef {
  const char* name;
  CarRigSettings rig;
  float topSpeed;
  float maxMotorTorque;
  float cameraDistance;
  float cameraHeight;
  Color paint;
};

Template MakeCar(const PlayerCarDef& def) {
  return Template(def.name, [def](SceneObject& root) {
    CarController& car = CarRig::Build(root, def.rig);
    car.settings().topSpeed = def.topSpeed;
    car.settings().maxMotorTorque = def.maxMotorTorque;

    CameraConfig& view = root.AddComponent<CameraConfig>();
    view.SetDistance(def.cameraDistance);
    view.SetHeight(def.cameraHeight);

    // The light bar's siren: its own audio source on the car.
    AudioSource& siren = root.AddComponent<AudioSource>();
    siren.loop = true;
    siren.playOnAwake = false;
    root.AddComponent<policeSirens>();

    // Stunts: the Booster component (ramp boosts, jump and height) joins here.

    if (SceneNode* body = root.node().Find("Body")) Looks::AddBox(body->owner(), def.rig.bodySize, def.paint);
  });
}

}  // namespace

std::vector<Template> PlayerCars::Templates() {
  CarRigSettings cruiser;
  CarRigSettings interceptor;
  interceptor.bodySize = {1.85f, 0.8f, 4.5f};
  interceptor.mass = 1350.0f;
  interceptor.halfWheelbase = 1.45f;
  CarRigSettings suv;
  suv.bodySize = {2.0f, 1.2f, 4.8f};
  suv.mass = 1900.0f;
  suv.halfTrack = 0.85f;
  suv.halfWheelbase = 1.5f;
  suv.wheelRadius = 0.38f;
  suv.spring = 45000.0f;
  suv.damper = 5500.0f;

  const PlayerCarDef cars[kCount] = {
      {"PoliceCruiser", cruiser, 160.0f, 2600.0f, 6.0f, 1.7f, Color{0.9f, 0.9f, 0.95f}},
      {"PoliceInterceptor", interceptor, 200.0f, 3400.0f, 6.5f, 1.6f, Color{0.1f, 0.12f, 0.2f}},
      {"PoliceSUV", suv, 150.0f, 3800.0f, 7.0f, 2.2f, Color{0.15f, 0.15f, 0.15f}},
  };
  std::vector<Template> out;
  out.reserve(kCount);
  for (const PlayerCarDef& def : cars) out.push_back(MakeCar(def));
  return out;
}

}  // namespace pc
