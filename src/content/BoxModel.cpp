/*
 * Collects coloured parts and joins them into one mesh. Box and Cylinder each store a finished
 * copy of their geometry with a slot number, and Build then gathers the parts slot by slot, so the
 * indices of a slot lie in one unbroken run. Build leaves the parts as they are, so it can be
 * called again after more are added.
 */
#include "content/BoxModel.h"

#include <algorithm>

namespace pc {

namespace {

// Works on copies, so `shape` stays unchanged. Moving a shape does not turn its faces, so the
// normals carry over as they are.
MeshData Placed(const Mesh& shape, const Vector3& center, Color color) {
  MeshData d;
  d.vertices = shape.vertices();
  for (Vector3& v : d.vertices) v = v + center;
  d.normals = shape.normals();
  d.uvs = shape.uvs();
  d.colors.assign(d.vertices.size(), color);
  d.indices = shape.indices();
  return d;
}

}  // namespace

void BoxModel::Box(const Vector3& center, const Vector3& size, Color color, int slot, float taperFront,
                   float taperRear) {
  // Kept at the origin until the taper is done, since the signs of y and z tell top from bottom
  // and front from rear. With size.z 4 and taperFront 0.5, the top front edge goes from z = 2 to
  // 1.5.
  MeshData d = Placed(*MeshBuilder::Box(size), Vector3::zero(), color);
  if (taperFront > 0.0f || taperRear > 0.0f) {
    for (Vector3& v : d.vertices)
      if (v.y > 0.0f) v.z += v.z > 0.0f ? -taperFront : taperRear;
    // The sloped faces get their own flat normals, on the side the old ones faced.
    for (size_t t = 0; t + 2 < d.indices.size(); t += 3) {
      const Vector3& a = d.vertices[d.indices[t]];
      const Vector3& b = d.vertices[d.indices[t + 1]];
      const Vector3& c = d.vertices[d.indices[t + 2]];
      Vector3 n = Vector3::Cross(b - a, c - a).normalized();
      // A triangle without area gives no direction, so its old normals stay.
      if (n == Vector3::zero()) continue;
      if (Vector3::Dot(n, d.normals[d.indices[t]]) < 0.0f) n = -n;
      for (size_t k = 0; k < 3; ++k) d.normals[d.indices[t + k]] = n;
    }
  }
  for (Vector3& v : d.vertices) v = v + center;
  // A negative slot is stored as 0.
  mParts.push_back({std::move(d), std::max(slot, 0)});
}

void BoxModel::Cylinder(const Vector3& center, float radius, float length, Axis axis, Color color, int slot,
                        int segments) {
  mParts.push_back(
      {Placed(*MeshBuilder::Cylinder(radius, length, segments, axis), center, color), std::max(slot, 0)});
}

// Slots without parts still get a submesh, which keeps submesh numbers equal to slot numbers:
// parts in 0 and 2 give three, the middle one with no indices. An empty model gives one empty
// submesh.
std::shared_ptr<Mesh> BoxModel::Build(std::string name) const {
  int slots = 1;
  for (const Part& p : mParts) slots = std::max(slots, p.slot + 1);
  MeshData out;
  for (int s = 0; s < slots; ++s) {
    SubMesh sub;
    sub.indexStart = static_cast<uint32_t>(out.indices.size());
    for (const Part& p : mParts) {
      if (p.slot != s) continue;
      // Part indices count from the part's own first vertex; after 24 earlier vertices, index 3
      // becomes 27.
      const auto base = static_cast<uint32_t>(out.vertices.size());
      out.vertices.insert(out.vertices.end(), p.shape.vertices.begin(), p.shape.vertices.end());
      out.normals.insert(out.normals.end(), p.shape.normals.begin(), p.shape.normals.end());
      out.uvs.insert(out.uvs.end(), p.shape.uvs.begin(), p.shape.uvs.end());
      out.colors.insert(out.colors.end(), p.shape.colors.begin(), p.shape.colors.end());
      for (uint32_t i : p.shape.indices) out.indices.push_back(base + i);
    }
    sub.indexCount = static_cast<uint32_t>(out.indices.size()) - sub.indexStart;
    out.submeshes.push_back(sub);
  }
  auto mesh = std::make_shared<Mesh>(std::move(name));
  // Every part comes from the mesh builder, so the arrays always agree.
  mesh->SetData(std::move(out));
  return mesh;
}

}  // namespace pc
