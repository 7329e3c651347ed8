#pragma once

namespace pc {

class SceneObject;

// The stunt component and the driver of a player car, added to a car template
// while it is built, after its rig (the "Body" child with its box collider):
// a Booster on the car's root, and a low-poly driver figure of boxes in the
// driver's seat (left-hand drive) with its Animator, the steering wheel as the
// grip its hands hold, two pedals for its feet, and a CarDriverHandler with IK
// on. The figure is sized from the body box, so it sits under the roof of any
// of the cars. A car without a "Body" gets only the Booster.
void AddStuntAndDriver(SceneObject& car);

}  // namespace pc
