/*
 * Stores triangle data and checks it before accepting it. SetData runs its checks on the incoming
 * copy, then replaces the contents, recomputes the bounds and raises the version. Clear and
 * RecalculateNormals raise the version too. GetIndices and RecalculateNormals read without
 * checking the stored ranges again, so they depend on SetData's checks.
 */
#include "platform/render/Mesh.h"

#include <cmath>
#include <string>

namespace pc {

namespace {

std::string Count(size_t n, const char* what) {
  return std::to_string(n) + " " + what;
}

}  // namespace

Mesh::Mesh(std::string name) : mName(std::move(name)) {}

RenderDataResult Mesh::SetData(MeshData data) {
  const size_t n = data.vertices.size();
  auto fault = [&](const std::string& why) { return RenderDataResult{"mesh '" + mName + "': " + why}; };
  if (!data.normals.empty() && data.normals.size() != n)
    return fault(Count(data.normals.size(), "normals") + " for " + Count(n, "vertices"));
  if (!data.uvs.empty() && data.uvs.size() != n)
    return fault(Count(data.uvs.size(), "uvs") + " for " + Count(n, "vertices"));
  if (!data.colors.empty() && data.colors.size() != n)
    return fault(Count(data.colors.size(), "colours") + " for " + Count(n, "vertices"));
  if (data.indices.size() % 3 != 0)
    return fault(Count(data.indices.size(), "indices") + " is not whole triangles");
  // With no vertices, any index at all is refused.
  for (size_t i = 0; i < data.indices.size(); ++i)
    if (data.indices[i] >= n)
      return fault("index " + std::to_string(data.indices[i]) + " at " + std::to_string(i) + " is past " +
                   Count(n, "vertices"));
  for (const Vector3& v : data.vertices)
    if (!v.IsFinite()) return fault("a vertex is not a finite number");
  for (size_t s = 0; s < data.submeshes.size(); ++s) {
    const SubMesh& sm = data.submeshes[s];
    // The sum is widened to 64 bits so it cannot wrap: start 4294967295 plus count 3 would become
    // 2 in 32 bits and pass.
    if (sm.indexCount % 3 != 0 || static_cast<uint64_t>(sm.indexStart) + sm.indexCount > data.indices.size())
      return fault("submesh " + std::to_string(s) + " does not lie on whole triangles of the " +
                   Count(data.indices.size(), "indices"));
  }
  // 36 indices without submeshes become one range {0, 36}, so GetIndices(0) covers the whole mesh.
  if (data.submeshes.empty() && !data.indices.empty())
    data.submeshes.push_back({0, static_cast<uint32_t>(data.indices.size())});
  mData = std::move(data);
  RecalculateBounds();
  ++mVersion;
  return {};
}

void Mesh::Clear() {
  mData = MeshData{};
  mBounds = Bounds{};
  ++mVersion;
}

std::span<const uint32_t> Mesh::GetIndices(int submesh) const {
  if (submesh < 0 || submesh >= subMeshCount()) return {};
  const SubMesh& sm = mData.submeshes[static_cast<size_t>(submesh)];
  // The span points into this mesh's own storage; a later SetData or Clear leaves it dangling.
  return std::span<const uint32_t>(mData.indices).subspan(sm.indexStart, sm.indexCount);
}

void Mesh::RecalculateNormals() {
  std::vector<Vector3> normals(mData.vertices.size());
  const auto& v = mData.vertices;
  for (size_t i = 0; i + 2 < mData.indices.size(); i += 3) {
    // The cross product is as long as twice the triangle's area. Adding it without normalising
    // gives larger triangles more weight at shared vertices.
    uint32_t a = mData.indices[i], b = mData.indices[i + 1], c = mData.indices[i + 2];
    // Clockwise winding in a left-handed frame: (b - a) × (c - a) points out of the front.
    Vector3 n = Vector3::Cross(v[b] - v[a], v[c] - v[a]);
    normals[a] += n;
    normals[b] += n;
    normals[c] += n;
  }
  for (Vector3& n : normals) {
    Vector3 unit = n.normalized();
    // Faces whose normals cancel out also end here, since a zero sum has no direction.
    n = unit == Vector3::zero() ? Vector3::up() : unit;
  }
  mData.normals = std::move(normals);
  ++mVersion;
}

void Mesh::RecalculateBounds() {
  if (mData.vertices.empty()) {
    mBounds = Bounds{};
    return;
  }
  // Starting from a vertex instead of the origin keeps the box tight: x values from 10 to 12 give
  // centre 11 and extent 1.
  Vector3 lo = mData.vertices.front(), hi = lo;
  for (const Vector3& p : mData.vertices) {
    lo = Vector3::Min(lo, p);
    hi = Vector3::Max(hi, p);
  }
  mBounds = Bounds::FromMinMax(lo, hi);
}

}  // namespace pc
