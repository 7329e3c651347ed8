/*
 * Builds the street plan as a graph: nodes with positions, and streets that refer to them by index
 * and carry a centreline. The constructor adds the grid first, then the ring, the spokes and the
 * pier, because later streets join nodes made earlier. Nodes and streets are appended and not
 * removed, so an index stays valid as an id.
 */
#include "citygen/CityLayout.h"

#include <cmath>

#include "platform/math/Mathf.h"

namespace pc {

namespace {
// Angles run from east (+x) towards north (+z): 90 degrees gives a point due north.
Vector3 Polar(float radius, float degrees) {
  double t = degrees * (3.14159265358979323846 / 180.0);
  return {static_cast<float>(radius * std::cos(t)), 0.0f, static_cast<float>(radius * std::sin(t))};
}
}  // namespace

int CityLayout::AddNode(std::string name, const Vector3& position, int i, int j) {
  Node node;
  node.name = std::move(name);
  node.position = position;
  node.gridI = i;
  node.gridJ = j;
  mNodes.push_back(std::move(node));
  return static_cast<int>(mNodes.size()) - 1;
}

// Enters the street at both of its end nodes, so from and to must already be valid node indices.
// Its id is the slot it is about to take in mStreets.
int CityLayout::AddStreet(Street street) {
  int id = static_cast<int>(mStreets.size());
  mNodes[static_cast<size_t>(street.from)].streets.push_back(id);
  mNodes[static_cast<size_t>(street.to)].streets.push_back(id);
  mStreets.push_back(std::move(street));
  return id;
}

CityLayout::CityLayout() {
  // Grid nodes, column i (x) and row j (z).
  mGrid.assign(kGridNodes * kGridNodes, -1);
  for (int i = 0; i < kGridNodes; ++i)
    for (int j = 0; j < kGridNodes; ++j)
      mGrid[static_cast<size_t>(i * kGridNodes + j)] =
          AddNode("Junction " + std::string(1, static_cast<char>('A' + i)) + std::to_string(j + 1),
                  {GridLine(i), 0.0f, GridLine(j)}, i, j);

  // Grid streets: rows run east, columns run north.
  for (int j = 0; j < kGridNodes; ++j)
    for (int i = 0; i + 1 < kGridNodes; ++i) {
      Street s;
      s.name = "Row " + std::to_string(j + 1) + " Street " + std::to_string(i + 1);
      s.from = GridNode(i, j);
      s.to = GridNode(i + 1, j);
      // A row counts as an avenue by its j, a column below by its i; index 3 is the middle line in
      // both cases.
      s.lanesPerDirection = IsAvenue(j) ? 2 : 1;
      s.line = Centreline::Straight(mNodes[static_cast<size_t>(s.from)].position,
                                    mNodes[static_cast<size_t>(s.to)].position);
      AddStreet(std::move(s));
    }
  for (int i = 0; i < kGridNodes; ++i)
    for (int j = 0; j + 1 < kGridNodes; ++j) {
      Street s;
      s.name = "Column " + std::string(1, static_cast<char>('A' + i)) + " Street " + std::to_string(j + 1);
      s.from = GridNode(i, j);
      s.to = GridNode(i, j + 1);
      s.lanesPerDirection = IsAvenue(i) ? 2 : 1;
      s.line = Centreline::Straight(mNodes[static_cast<size_t>(s.from)].position,
                                    mNodes[static_cast<size_t>(s.to)].position);
      AddStreet(std::move(s));
    }

  // The ring: junctions where the spokes and the pier meet it.
  struct RingStop {
    const char* name;
    float angle;
  };
  const RingStop stops[] = {{"Ring East", 0.0f},
                            {"Ring Pier", kPierAngle},
                            {"Ring North", 90.0f},
                            {"Ring West", 180.0f},
                            {"Ring South", 270.0f}};
  std::vector<int> ringNodes;
  for (const auto& stop : stops) ringNodes.push_back(AddNode(stop.name, Polar(kRingRadius, stop.angle)));
  const int stopCount = static_cast<int>(std::size(stops));
  for (int k = 0; k < stopCount; ++k) {
    int next = (k + 1) % stopCount;
    float a0 = stops[k].angle;
    // The last stretch returns to the first stop, whose angle is 0. Ending it at 360 makes the arc
    // run on from 270 instead of back through the other three quarters.
    float a1 = next == 0 ? 360.0f : stops[next].angle;
    Street s;
    s.name = std::string("Ring Boulevard ") + stops[k].name + " to " + stops[next].name;
    s.from = ringNodes[static_cast<size_t>(k)];
    s.to = ringNodes[static_cast<size_t>(next)];
    s.lanesPerDirection = 2;
    s.line = Centreline::Arc(Vector3::zero(), kRingRadius, a0, a1);
    // Neither the ring nor the spokes border a block, so they ask for pavement on both sides.
    s.pavementLeft = s.pavementRight = true;
    s.ring = true;
    AddStreet(std::move(s));
  }

  // Spokes from the middle of each grid side out to the ring.
  struct Spoke {
    const char* name;
    int i, j;
    int ringStop;
  };
  // The last number indexes stops: 0, 2, 3 and 4 are the compass points, and 1 is left out because
  // the pier starts there. Reordering stops means changing these numbers and the pier's
  // ringNodes[1].
  const Spoke spokes[] = {
      {"East Spoke", 6, 3, 0}, {"North Spoke", 3, 6, 2}, {"West Spoke", 0, 3, 3}, {"South Spoke", 3, 0, 4}};
  for (const auto& spoke : spokes) {
    Street s;
    s.name = spoke.name;
    s.from = GridNode(spoke.i, spoke.j);
    s.to = ringNodes[static_cast<size_t>(spoke.ringStop)];
    s.lanesPerDirection = 2;
    s.line = Centreline::Straight(mNodes[static_cast<size_t>(s.from)].position,
                                  mNodes[static_cast<size_t>(s.to)].position);
    s.pavementLeft = s.pavementRight = true;
    AddStreet(std::move(s));
  }

  // The pier: radial from the ring out over the harbour, ending in a dead end.
  mPierEnd = AddNode("Pier End", Polar(kPierEndRadius, kPierAngle));
  Street pier;
  pier.name = "Pier Road";
  pier.from = ringNodes[1];
  pier.to = mPierEnd;
  pier.lanesPerDirection = 1;
  pier.line = Centreline::Straight(mNodes[static_cast<size_t>(pier.from)].position,
                                   mNodes[static_cast<size_t>(pier.to)].position);
  pier.pavementLeft = pier.pavementRight = true;
  pier.pier = true;
  AddStreet(std::move(pier));
}

}  // namespace pc
