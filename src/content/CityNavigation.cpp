/*
 * Builds or loads the navigation mesh of the drivable surface, makes it the active one and
 * withdraws it on destruction.
 */
#include "content/CityNavigation.h"

#include "city/CityMap.h"
#include "city/CityMeshBuilder.h"
#include "platform/core/Log.h"
#include "platform/files/DataFolder.h"
#include "platform/nav/NavMesh.h"

namespace pc {

void CityNavigation::Use(const CityMap& map) {
  NavMeshGeometry geometry = CityMeshBuilder::DrivableGeometry(map);
  NavMeshBuildResult built =
      DataFolder().empty() ? NavMesh::Build(geometry)
                           : NavMesh::LoadOrBuild(geometry, NavMeshBuildSettings{}, DataFolder() / "navmesh");
  if (!built.ok()) {
    Log::Error("The city has no navigation mesh: " + built.error);
    return;
  }
  mMesh = built.mesh;
  NavMesh::SetActive(mMesh);
}

void CityNavigation::OnDestroy() {
  // Another mesh may have become active since, so the active one is cleared only if it is this
  // component's own.
  if (mMesh && NavMesh::active() == mMesh.get()) NavMesh::SetActive(nullptr);
  mMesh.reset();
}

}  // namespace pc
