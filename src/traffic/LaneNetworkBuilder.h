#pragma once

#include "traffic/BakedTrafficMap.h"
#include "traffic/MapTrafficData.h"

namespace pc {

class Scene;
class SceneNode;

// Builds the scene side of a baked traffic network: per road an object (the
// road's RoadObj) holding per lane a start object with its LaneBezierHandler,
// the control points "Bezier 0" / "Bezier 1" and the end point "End" as its
// children, with the cached points, length and orientations of the map. Returns
// the network's records with every lane pointing at its curve.
//
// The objects sit under `parent` (which must be at the origin, unrotated and
// unscaled, as it is in the city) so the curves' nodes reproduce the map's
// cached points exactly when they wake and refresh their cache.
class LaneNetworkBuilder {
 public:
  static MapTrafficData Build(Scene& scene, const BakedTrafficMap& traffic, SceneNode* parent);
};

}  // namespace pc
