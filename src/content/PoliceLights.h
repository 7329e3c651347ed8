#pragma once

#include <vector>

namespace pc {

class LensFlare;
class SceneObject;

// The siren of a player car: its audio source with the looping siren sound
// and the policeSirens component that flashes `lights` (in pattern order) in
// flash pattern `vehicleID` (1 to 6). Called from a car template's recipe;
// the lights are the lens flares of the car's light bar.
void AddPoliceLights(SceneObject& car, int vehicleID, const std::vector<LensFlare*>& lights);

// The siren's public operations by name ("policeSirens", "AlarmSet" …) for
// scripted scenarios; they reach the current instance.
void RegisterPoliceLightOperations();

}  // namespace pc
