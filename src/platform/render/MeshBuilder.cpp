/*
 * Builds simple shapes centred on the origin. Each builder fills a MeshData with positions,
 * normals, uvs and indices, and Finish hands it to Mesh::SetData, which checks it. Triangles run
 * clockwise seen from the side their normals face. Vertices are repeated where neighbouring faces
 * need different normals or uvs, and segment counts that are too low are raised to a minimum.
 */
#include "platform/render/MeshBuilder.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/math/Mathf.h"
#include "platform/math/Quaternion.h"

namespace pc {

namespace {

// Appends one rectangle facing `n`; `v` is its up direction as seen from the
// front. Corners go bottom-left, top-left, top-right, bottom-right, which is
// clockwise seen from the front.
void AddFace(MeshData& d, const Vector3& center, const Vector3& n, const Vector3& v, float halfU,
             float halfV) {
  // The face's right direction as seen from the front: n = back and v = up give (1, 0, 0).
  Vector3 u = Vector3::Cross(v, -n);
  auto base = static_cast<uint32_t>(d.vertices.size());
  const float su[4] = {-1, -1, 1, 1};
  const float sv[4] = {-1, 1, 1, -1};
  for (int i = 0; i < 4; ++i) {
    d.vertices.push_back(center + u * (su[i] * halfU) + v * (sv[i] * halfV));
    d.normals.push_back(n);
    d.uvs.push_back({(su[i] + 1) * 0.5f, (sv[i] + 1) * 0.5f});
  }
  // Both triangles share the bottom-left to top-right diagonal. `base` was read before the corners
  // were added, so it is the index of the first one.
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) d.indices.push_back(base + i);
}

std::shared_ptr<Mesh> Finish(const char* name, MeshData data) {
  auto mesh = std::make_shared<Mesh>(name);
  // The result is read only by the assert, which vanishes under NDEBUG, hence the attribute.
  [[maybe_unused]] RenderDataResult r = mesh->SetData(std::move(data));
  assert(r.ok());
  return mesh;
}

}  // namespace

std::shared_ptr<Mesh> MeshBuilder::Box(const Vector3& size) {
  MeshData d;
  Vector3 h = size * 0.5f;
  // On the two x faces the width runs along z, so h.z comes before h.y.
  AddFace(d, {h.x, 0, 0}, Vector3::right(), Vector3::up(), h.z, h.y);
  AddFace(d, {-h.x, 0, 0}, Vector3::left(), Vector3::up(), h.z, h.y);
  // Up is parallel to the normal here and would make the cross product in AddFace zero, so the z
  // axis serves as the face's up direction.
  AddFace(d, {0, h.y, 0}, Vector3::up(), Vector3::forward(), h.x, h.z);
  AddFace(d, {0, -h.y, 0}, Vector3::down(), Vector3::back(), h.x, h.z);
  AddFace(d, {0, 0, h.z}, Vector3::forward(), Vector3::up(), h.x, h.y);
  AddFace(d, {0, 0, -h.z}, Vector3::back(), Vector3::up(), h.x, h.y);
  return Finish("Box", std::move(d));
}

std::shared_ptr<Mesh> MeshBuilder::Quad(float width, float height) {
  MeshData d;
  // Faces -z, towards a viewer who looks along +z.
  AddFace(d, Vector3::zero(), Vector3::back(), Vector3::up(), width * 0.5f, height * 0.5f);
  return Finish("Quad", std::move(d));
}

std::shared_ptr<Mesh> MeshBuilder::Plane(float width, float depth, int segments) {
  // Also keeps the divisions by `segments` below away from zero.
  segments = std::max(segments, 1);
  MeshData d;
  // Cells share their corner vertices: 2 segments give 3 per row, so 9 vertices and 8 triangles.
  const int row = segments + 1;
  for (int j = 0; j <= segments; ++j)
    for (int i = 0; i <= segments; ++i) {
      float fu = static_cast<float>(i) / segments, fv = static_cast<float>(j) / segments;
      d.vertices.push_back({(fu - 0.5f) * width, 0, (fv - 0.5f) * depth});
      d.normals.push_back(Vector3::up());
      d.uvs.push_back({fu, fv});
    }
  for (int j = 0; j < segments; ++j)
    for (int i = 0; i < segments; ++i) {
      auto bl = static_cast<uint32_t>(j * row + i);
      // With 2 segments, cell i = 1, j = 1 has bl 4, tl 7, tr 8 and br 5.
      uint32_t tl = bl + row, tr = tl + 1, br = bl + 1;
      for (uint32_t k : {bl, tl, tr, bl, tr, br}) d.indices.push_back(k);
    }
  return Finish("Plane", std::move(d));
}

std::shared_ptr<Mesh> MeshBuilder::Cylinder(float radius, float height, int segments, Axis axis) {
  segments = std::max(segments, 3);
  MeshData d;
  const float h = height * 0.5f;
  // Side: a ring at each end, the seam duplicated for the uvs.
  for (int k = 0; k <= segments; ++k) {
    float a = 2.0f * Mathf::PI * static_cast<float>(k) / segments;
    Vector3 n{std::cos(a), 0, std::sin(a)};
    // The last pair has u = 1 where the first has 0. Sharing them would run the texture backwards
    // across the final strip.
    float u = static_cast<float>(k) / segments;
    d.vertices.push_back({n.x * radius, -h, n.z * radius});
    d.normals.push_back(n);
    d.uvs.push_back({u, 0});
    d.vertices.push_back({n.x * radius, h, n.z * radius});
    d.normals.push_back(n);
    d.uvs.push_back({u, 1});
  }
  for (int k = 0; k < segments; ++k) {
    // Vertices alternate bottom and top, so column k starts at 2k: k = 1 uses 2, 3, 4 and 5.
    auto b0 = static_cast<uint32_t>(2 * k), t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
    for (uint32_t i : {b0, t0, t1, b0, t1, b1}) d.indices.push_back(i);
  }
  // Caps: a centre and a ring each.
  for (int side = 0; side < 2; ++side) {
    const float y = side == 0 ? h : -h;
    const Vector3 n = side == 0 ? Vector3::up() : Vector3::down();
    // The caps need their own ring because their normals point along the axis, not outwards like
    // the side's.
    auto centre = static_cast<uint32_t>(d.vertices.size());
    d.vertices.push_back({0, y, 0});
    d.normals.push_back(n);
    d.uvs.push_back({0.5f, 0.5f});
    for (int k = 0; k < segments; ++k) {
      float a = 2.0f * Mathf::PI * static_cast<float>(k) / segments;
      d.vertices.push_back({std::cos(a) * radius, y, std::sin(a) * radius});
      d.normals.push_back(n);
      d.uvs.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    for (int k = 0; k < segments; ++k) {
      uint32_t a = centre + 1 + static_cast<uint32_t>(k);
      // The modulo closes the ring: with 8 segments, k = 7 joins back to ring vertex 0.
      uint32_t b = centre + 1 + static_cast<uint32_t>((k + 1) % segments);
      if (side == 0) {
        // Ring angles grow from +x towards +z, so the top and bottom caps need opposite orders to
        // face outwards.
        for (uint32_t i : {centre, b, a}) d.indices.push_back(i);
      } else {
        for (uint32_t i : {centre, a, b}) d.indices.push_back(i);
      }
    }
  }
  if (axis != Axis::Y) {
    Quaternion turn =
        Quaternion::FromToRotation(Vector3::up(), axis == Axis::X ? Vector3::right() : Vector3::forward());
    // A rotation does not mirror, so the index order stays valid.
    for (Vector3& p : d.vertices) p = turn * p;
    for (Vector3& n : d.normals) n = turn * n;
  }
  return Finish("Cylinder", std::move(d));
}

std::shared_ptr<Mesh> MeshBuilder::Sphere(float radius, int segments, int rings) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  MeshData d;
  const int row = segments + 1;
  for (int j = 0; j <= rings; ++j) {
    float polar = Mathf::PI * static_cast<float>(j) / rings;  // 0 at the top
    for (int i = 0; i <= segments; ++i) {
      float a = 2.0f * Mathf::PI * static_cast<float>(i) / segments;
      // At a pole the whole row falls on one point, yet each copy keeps its own u.
      Vector3 n{std::sin(polar) * std::cos(a), std::cos(polar), std::sin(polar) * std::sin(a)};
      d.vertices.push_back(n * radius);
      d.normals.push_back(n);
      d.uvs.push_back({static_cast<float>(i) / segments, 1.0f - static_cast<float>(j) / rings});
    }
  }
  for (int j = 0; j < rings; ++j)
    for (int i = 0; i < segments; ++i) {
      auto top0 = static_cast<uint32_t>(j * row + i), top1 = top0 + 1;
      uint32_t bot0 = top0 + row, bot1 = bot0 + 1;
      // The pole rows are degenerate on one side; skip those slivers.
      if (j != 0)
        for (uint32_t k : {top0, top1, bot1}) d.indices.push_back(k);
      // Together the two conditions leave 2 * segments * (rings - 1) triangles: 48 for 8 segments
      // and 4 rings.
      if (j != rings - 1)
        for (uint32_t k : {top0, bot1, bot0}) d.indices.push_back(k);
    }
  return Finish("Sphere", std::move(d));
}

}  // namespace pc
