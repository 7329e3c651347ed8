/*
 * Turns the surfaces and ramps of a city map into triangles for drawing, for the navigation mesh
 * and for callers that need bare geometry. The Add helpers append to lists the caller owns and
 * number their triangles from the vertex count they find, so many pieces share one vertex list.
 * SurfaceMesh also adds texture coordinates and paint and computes normals last, when all
 * triangles are known.
 */
#include "city/CityMeshBuilder.h"

#include <algorithm>
#include <cmath>

#include "city/MapLimits.h"

namespace pc {

namespace {

constexpr float kUvScale = 0.25f;  // one texture repeat per 4 m

void AddStrip(const SurfaceStrip& strip, std::vector<Vector3>& vertices, std::vector<Vector2>* uvs,
              std::vector<int>& triangles) {
  int base = static_cast<int>(vertices.size());
  // Rows pair left[i] with right[i]; a ragged strip (refused by the map checks)
  // builds only its paired rows.
  const size_t rows = std::min(strip.left.size(), strip.right.size());
  // Length is measured along the left edge only, and both vertices of a row share it. A row 8 m
  // along gets a v of 2.
  float along = 0.0f;
  for (size_t i = 0; i < rows; ++i) {
    if (i > 0) along += Vector3::Distance(strip.left[i - 1], strip.left[i]);
    vertices.push_back(strip.left[i]);
    vertices.push_back(strip.right[i]);
    if (uvs) {
      float across = Vector3::Distance(strip.left[i], strip.right[i]);
      uvs->emplace_back(0.0f, along * kUvScale);
      uvs->emplace_back(across * kUvScale, along * kUvScale);
    }
  }
  for (int i = 0; i + 1 < static_cast<int>(rows); ++i) {
    // With a base of 10, row 1 uses vertices 12 and 13 and row 2 uses 14 and 15. The order l0, l1,
    // r1 makes the face normal point up when left and right are as seen along the strip. Fewer
    // than two rows give no triangles.
    int l0 = base + 2 * i, r0 = l0 + 1, l1 = l0 + 2, r1 = l0 + 3;
    triangles.insert(triangles.end(), {l0, l1, r1, l0, r1, r0});
  }
}

void AddPolygon(const SurfacePolygon& polygon, std::vector<Vector3>& vertices, std::vector<Vector2>* uvs,
                std::vector<int>& triangles) {
  int centre = static_cast<int>(vertices.size());
  vertices.push_back(polygon.centre);
  if (uvs) uvs->emplace_back(polygon.centre.x * kUvScale, polygon.centre.z * kUvScale);
  for (const Vector3& p : polygon.outline) {
    vertices.push_back(p);
    if (uvs) uvs->emplace_back(p.x * kUvScale, p.z * kUvScale);
  }
  int n = static_cast<int>(polygon.outline.size());
  // A fan around the centre; the remainder closes the ring. With four outline points the last
  // triangle is centre, centre + 4, centre + 1.
  for (int i = 0; i < n; ++i)
    triangles.insert(triangles.end(), {centre, centre + 1 + i, centre + 1 + (i + 1) % n});
}

// Dashes (or one solid band) along the line, each a quad lifted off the surface.
void AddMarking(const MarkingLine& line, std::vector<Vector3>& vertices, std::vector<Vector2>& uvs,
                std::vector<int>& triangles) {
  const float half = line.width * 0.5f;
  // A missing dash length counts as solid too, since dashes of zero length would never move along
  // the line.
  const bool solid = line.gap <= 0.0f || line.dash <= 0.0f;
  const Vector3 lift = Vector3::up() * CityMeshBuilder::kMarkingLift;
  auto quad = [&](const Vector3& a, const Vector3& b) {
    Vector3 dir = (b - a).normalized();
    // Two equal points have no direction to set the width against, so they draw nothing.
    if (dir == Vector3::zero()) return;
    Vector3 side = Vector3::Cross(Vector3::up(), dir).normalized() * half;
    int base = static_cast<int>(vertices.size());
    vertices.insert(vertices.end(), {a - side + lift, a + side + lift, b - side + lift, b + side + lift});
    float len = Vector3::Distance(a, b);
    uvs.insert(uvs.end(), {Vector2(0, 0), Vector2(1, 0), Vector2(0, len), Vector2(1, len)});
    triangles.insert(triangles.end(), {base, base + 2, base + 3, base, base + 3, base + 1});
  };
  // Walk the polyline, switching between paint and gap every dash / gap metres.
  // A checked map paints at most kMaxDashesPerLine dashes: each step ends a dash,
  // a gap or a segment, so the steps are capped just above that, and a line that
  // skipped the checks (dashes too short for floats to advance) still ends.
  const size_t maxSteps = 2 * (MapLimits::kMaxDashesPerLine + 1) + line.points.size();
  size_t steps = 0;
  bool painting = true;
  // What is left of the current dash or gap carries over corners. With dash and gap of 3 m and two
  // segments of 4 m, the first paints 3 m and leaves 1 m bare; the second leaves 2 m bare, then
  // paints 2 m. For a solid line the infinite rest never runs out, so paint never switches off.
  float left = solid ? INFINITY : line.dash;
  for (size_t i = 0; i + 1 < line.points.size(); ++i) {
    Vector3 a = line.points[i];
    const Vector3 b = line.points[i + 1];
    float segment = Vector3::Distance(a, b);
    // The small tolerance here and below absorbs rounding, so a tiny remainder does not become a
    // sliver of its own.
    while (segment > 1e-4f) {
      if (++steps > maxSteps) return;
      float step = std::fmin(left, segment);
      Vector3 end = a + (b - a).normalized() * step;
      if (painting) quad(a, end);
      a = end;
      segment -= step;
      left -= step;
      if (left <= 1e-4f) {
        painting = !painting;
        left = painting ? line.dash : line.gap;
      }
    }
  }
}

std::vector<Vector3> Normals(const std::vector<Vector3>& vertices, const std::vector<int>& triangles) {
  std::vector<Vector3> normals(vertices.size());
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const Vector3& a = vertices[static_cast<size_t>(triangles[t])];
    const Vector3& b = vertices[static_cast<size_t>(triangles[t + 1])];
    const Vector3& c = vertices[static_cast<size_t>(triangles[t + 2])];
    // Left unnormalized on purpose of weighting: its length is twice the triangle's area, so
    // larger triangles count for more in a shared vertex's normal.
    Vector3 n = Vector3::Cross(b - a, c - a);
    for (size_t k = 0; k < 3; ++k) normals[static_cast<size_t>(triangles[t + k])] += n;
  }
  for (auto& n : normals) {
    n = n.normalized();
    // A vertex without a triangle, or with only degenerate ones, sums to zero and gets an upward
    // normal instead.
    if (n == Vector3::zero()) n = Vector3::up();
  }
  return normals;
}

}  // namespace

void CityMeshBuilder::SurfaceTriangles(const CitySurface& surface, std::vector<Vector3>& vertices,
                                       std::vector<int>& triangles) {
  // No texture coordinates are asked for, and markings are left out, so paint never becomes part
  // of the navigation mesh.
  for (const auto& strip : surface.strips) AddStrip(strip, vertices, nullptr, triangles);
  for (const auto& polygon : surface.polygons) AddPolygon(polygon, vertices, nullptr, triangles);
}

MeshData CityMeshBuilder::SurfaceMesh(const CitySurface& surface) {
  std::vector<Vector3> vertices;
  std::vector<Vector2> uvs;
  std::vector<int> ground;
  for (const auto& strip : surface.strips) AddStrip(strip, vertices, &uvs, ground);
  for (const auto& polygon : surface.polygons) AddPolygon(polygon, vertices, &uvs, ground);
  std::vector<int> paint;
  for (const auto& line : surface.markings) AddMarking(line, vertices, uvs, paint);

  // Ground indices must come first, because the two submeshes are ranges of this one list: 300
  // ground and 60 paint indices give ranges starting at 0 and 300. A surface without markings
  // still gets a second, empty submesh.
  std::vector<int> all = ground;
  all.insert(all.end(), paint.begin(), paint.end());
  MeshData data;
  // Has to run before the vertices are moved out on the next line.
  data.normals = Normals(vertices, all);
  data.vertices = std::move(vertices);
  data.uvs = std::move(uvs);
  data.indices.reserve(all.size());
  for (int i : all) data.indices.push_back(static_cast<uint32_t>(i));
  data.submeshes = {SubMesh{0, static_cast<uint32_t>(ground.size())},
                    SubMesh{static_cast<uint32_t>(ground.size()), static_cast<uint32_t>(paint.size())}};
  return data;
}

NavMeshGeometry CityMeshBuilder::DrivableGeometry(const CityMap& map) {
  NavMeshGeometry geometry;
  for (const auto& surface : map.surfaces)
    if (surface.drivable) SurfaceTriangles(surface, geometry.vertices, geometry.triangles);
  return geometry;
}

void CityMeshBuilder::RampTriangles(const CityRamp& ramp, std::vector<Vector3>& vertices,
                                    std::vector<int>& triangles) {
  // The ramp is built in its own space, with the low edge centred on the origin and the slope
  // rising along +z; its position and yaw are not applied here.
  const float w = ramp.width * 0.5f, l = ramp.length, h = ramp.height;
  int b = static_cast<int>(vertices.size());
  // 0,1 low edge; 2,3 floor at the back; 4,5 top of the back wall (left, right).
  vertices.insert(vertices.end(), {{-w, 0, 0}, {w, 0, 0}, {-w, 0, l}, {w, 0, l}, {-w, h, l}, {w, h, l}});
  triangles.insert(triangles.end(),
                   {
                       b + 0, b + 4, b + 5, b + 0, b + 5, b + 1,  // slope, facing up and towards the approach
                       b + 2, b + 3, b + 5, b + 2, b + 5, b + 4,  // back wall, facing +z
                       b + 0, b + 2, b + 4,                       // left side, facing -x
                       b + 1, b + 5, b + 3,                       // right side, facing +x
                       b + 0, b + 1, b + 3, b + 0, b + 3, b + 2,  // floor, facing down
                   });
}

MeshData CityMeshBuilder::RampMesh(const CityRamp& ramp) {
  std::vector<Vector3> vertices;
  std::vector<int> triangles;
  RampTriangles(ramp, vertices, triangles);
  // Flat faces: one set of vertices per triangle.
  MeshData data;
  // The eight triangles of a ramp become 24 vertices, so each corner can carry the normal of its
  // own face and edges stay sharp.
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const Vector3& a = vertices[static_cast<size_t>(triangles[t])];
    const Vector3& b = vertices[static_cast<size_t>(triangles[t + 1])];
    const Vector3& c = vertices[static_cast<size_t>(triangles[t + 2])];
    Vector3 n = Vector3::Cross(b - a, c - a).normalized();
    for (const Vector3* v : {&a, &b, &c}) {
      data.indices.push_back(static_cast<uint32_t>(data.vertices.size()));
      data.vertices.push_back(*v);
      data.normals.push_back(n);
      // Adding the height to z keeps v changing on the back wall, where z is the same at every
      // corner.
      data.uvs.emplace_back(v->x * kUvScale, (v->z + v->y) * kUvScale);
    }
  }
  return data;
}

}  // namespace pc
