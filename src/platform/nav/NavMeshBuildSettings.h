#pragma once

namespace pc {

// How the navigation mesh is voxelised and which car it is built for. The
// defaults suit the city's traffic cars. Every field except maxBuildThreads
// changes the mesh and is part of the disk cache key.
struct NavMeshBuildSettings {
  // Horizontal voxel size. Smaller follows kerbs and corners more closely and
  // costs build time and memory with the square. [Units: m] [Limit: > 0]
  float cellSize = 0.4f;
  // Vertical voxel size. [Units: m] [Limit: > 0]
  float cellHeight = 0.2f;
  // The mesh keeps this far from every wall and open edge, so a car whose
  // centre stays on the mesh keeps its body on the road. [Units: m] [Limit: >= 0]
  float agentRadius = 1.2f;
  // Clearance a car needs under bridges and signs. [Units: m] [Limit: > 0]
  float agentHeight = 2.0f;
  // Highest step a car drives up or down (kerbs, seams). [Units: m] [Limit: >= 0]
  float agentMaxClimb = 0.4f;
  // Steepest drivable surface. [Units: degrees] [Limit: 0 <= value < 90]
  float agentMaxSlope = 30.0f;
  // Isolated patches with fewer than regionMinSize² cells are dropped (patches
  // that reach a tile border are kept). [Units: cells] [Limit: >= 0]
  float regionMinSize = 8.0f;
  // Regions with fewer than regionMergeSize² cells merge into a neighbour.
  // [Units: cells] [Limit: >= 0]
  float regionMergeSize = 20.0f;
  // Longest polygon edge along the mesh rim; 0 leaves edges unsplit. [Units: m] [Limit: >= 0]
  float edgeMaxLength = 12.0f;
  // How far the simplified rim may stray from the voxel outline. [Units: cells] [Limit: >= 0]
  float edgeMaxError = 1.3f;
  // Spacing of height samples on the surface detail; below 0.9 no samples are
  // added. [Units: cells] [Limit: >= 0]
  float detailSampleDistance = 6.0f;
  // How far the surface detail may stray from the voxel heights. [Units: cell heights] [Limit: >= 0]
  float detailSampleMaxError = 1.0f;
  // Side of one square tile; the city is built tile by tile. [Units: cells] [Limit: 16 ... 1024]
  int tileSize = 128;
  // Worker threads for the tile builds; 0 uses one per hardware thread (at most
  // 8). The mesh is the same for every value. [Limit: >= 0]
  int maxBuildThreads = 0;
};

}  // namespace pc
