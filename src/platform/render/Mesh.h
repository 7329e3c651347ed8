#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/math/Vector3.h"
#include "platform/render/Bounds.h"
#include "platform/render/Color.h"
#include "platform/render/RenderDataResult.h"

namespace pc {

// A range of the index buffer drawn with one material slot.
struct SubMesh {
  uint32_t indexStart = 0;
  uint32_t indexCount = 0;  // a multiple of 3
};

// Everything a mesh holds, as plain arrays for content code to fill. Normals,
// uvs and colours are either empty or one per vertex. An empty `submeshes`
// means one submesh over all indices.
struct MeshData {
  std::vector<Vector3> vertices;  // [Units: m] local space
  std::vector<Vector3> normals;
  std::vector<Vector2> uvs;
  std::vector<Color> colors;
  std::vector<uint32_t> indices;  // triangles, clockwise seen from the front (left-handed)
  std::vector<SubMesh> submeshes;
};

// Triangle geometry in local space, shared by reference between renderers
// (std::shared_ptr<Mesh>). Contents change only as a whole through SetData,
// which checks them first; version() moves on every change so a drawing
// backend knows when to upload again.
class Mesh {
 public:
  explicit Mesh(std::string name = {});

  const std::string& name() const { return mName; }
  void SetName(std::string name) { mName = std::move(name); }

  // Checks the arrays (matching lengths, indices in range, whole triangles,
  // submeshes inside the index buffer); on failure the mesh keeps its old
  // contents and the result names the fault.
  RenderDataResult SetData(MeshData data);
  void Clear();

  const std::vector<Vector3>& vertices() const { return mData.vertices; }
  const std::vector<Vector3>& normals() const { return mData.normals; }
  const std::vector<Vector2>& uvs() const { return mData.uvs; }
  const std::vector<Color>& colors() const { return mData.colors; }
  const std::vector<uint32_t>& indices() const { return mData.indices; }
  // Always at least one submesh once the mesh has indices.
  const std::vector<SubMesh>& submeshes() const { return mData.submeshes; }
  int subMeshCount() const { return static_cast<int>(mData.submeshes.size()); }
  // The indices of one submesh; empty for an index out of range.
  std::span<const uint32_t> GetIndices(int submesh) const;
  int vertexCount() const { return static_cast<int>(mData.vertices.size()); }
  int triangleCount() const { return static_cast<int>(mData.indices.size() / 3); }

  // Smooth normals from the triangles (area weighted); a vertex in no triangle gets up.
  void RecalculateNormals();

  // Local-space box around every vertex; empty box at the origin for no vertices.
  const Bounds& bounds() const { return mBounds; }
  uint32_t version() const { return mVersion; }

 private:
  void RecalculateBounds();

  std::string mName;
  MeshData mData;
  Bounds mBounds;
  uint32_t mVersion = 0;
};

}  // namespace pc
