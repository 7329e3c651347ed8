#pragma once

#include <string>
#include <vector>

#include "citygen/Centreline.h"
#include "platform/math/Vector3.h"

namespace pc {

// The street plan of the city, the same for every seed: a grid of 7 x 7 nodes
// (6 x 6 blocks) with a four-lane avenue through its middle each way, two-lane
// streets elsewhere, four four-lane spokes out to a four-lane ring boulevard, a
// two-lane pier from the ring out into the harbour that ends in a dead end, and
// a tunnel on the north spoke. x is east, z north; metres.
class CityLayout {
 public:
  // [Units: m]
  static constexpr float kBlock = 80.0f;
  static constexpr int kGridNodes = 7;
  static constexpr float kRingRadius = 400.0f;
  static constexpr float kPierEndRadius = 600.0f;
  static constexpr float kPierAngle = 20.0f;  // degrees, polar angle of the pier on the ring
  static constexpr float kLaneWidth = 3.5f;
  static constexpr float kGutter = 0.5f;
  static constexpr float kPavementWidth = 3.0f;
  static constexpr float kKerbHeight = 0.12f;
  static constexpr float kGroundY = -0.05f;
  // The land ends at the quay edge; the harbour lies east of it.
  static constexpr float kLandWest = -520.0f;
  static constexpr float kLandSouth = -520.0f;
  static constexpr float kLandNorth = 520.0f;
  static constexpr float kQuayEdge = 440.0f;
  static constexpr float kQuayWidth = 16.0f;
  static constexpr float kHarbourEast = 760.0f;
  static constexpr float kWaterSurfaceY = -1.5f;
  static constexpr float kHarbourFloorY = -12.0f;
  // The tunnel on the north spoke, and the gravity zone inside it.
  static constexpr float kTunnelSouth = 290.0f;
  static constexpr float kTunnelNorth = 350.0f;
  static constexpr float kTunnelHeight = 8.0f;

  struct Node {
    std::string name;
    Vector3 position;
    std::vector<int> streets;
    int gridI = -1, gridJ = -1;  // grid coordinates, -1 off the grid
  };

  struct Street {
    std::string name;
    int from = 0;
    int to = 0;
    int lanesPerDirection = 1;
    Centreline line;
    // Sides (relative to from -> to) that get a pavement strip of their own;
    // grid streets between blocks get theirs from the blocks.
    bool pavementLeft = false;
    bool pavementRight = false;
    bool ring = false;
    bool pier = false;
    float HalfWidth() const { return static_cast<float>(lanesPerDirection) * kLaneWidth + kGutter; }
  };

  CityLayout();

  const std::vector<Node>& nodes() const { return mNodes; }
  const std::vector<Street>& streets() const { return mStreets; }
  int GridNode(int i, int j) const { return mGrid[static_cast<size_t>(i * kGridNodes + j)]; }
  // x (or z) of grid column (row) i.
  static float GridLine(int i) { return (static_cast<float>(i) - 3.0f) * kBlock; }
  static bool IsAvenue(int i) { return i == 3; }
  // Half-width of the grid street along column (or row) i.
  static float GridHalfWidth(int i) { return (IsAvenue(i) ? 2.0f : 1.0f) * kLaneWidth + kGutter; }
  int pierEnd() const { return mPierEnd; }

 private:
  int AddNode(std::string name, const Vector3& position, int i = -1, int j = -1);
  int AddStreet(Street street);

  std::vector<Node> mNodes;
  std::vector<Street> mStreets;
  std::vector<int> mGrid;
  int mPierEnd = -1;
};

}  // namespace pc
