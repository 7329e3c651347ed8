#pragma once

#include <memory>

#include "platform/core/Component.h"

namespace pc {

class NavMesh;
struct CityMap;

// Keeps the navigation mesh of the city's drivable surface (its roads and
// junctions) for as long as the city is in the scene: it is the active mesh the
// traffic cars plan their way back to the road on, and stops being active when
// the city goes away.
class CityNavigation : public Component {
 public:
  // Builds the mesh (from the data folder's cache when one was written for the
  // same city) and makes it the active one. A failed build is logged and leaves
  // the city without a mesh; the traffic cars then stay where a hit left them.
  void Use(const CityMap& map);
  const std::shared_ptr<NavMesh>& mesh() const { return mMesh; }

  void OnDestroy() override;

 private:
  std::shared_ptr<NavMesh> mMesh;
};

}  // namespace pc
