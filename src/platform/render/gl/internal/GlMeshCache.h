#pragma once

#include <epoxy/gl.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace pc {
class Mesh;
}

namespace pc::gl {

// One mesh on the GPU: interleaved vertices (position, normal, uv, RGBA8 colour)
// and 32-bit indices, with the submesh ranges.
struct GlMesh {
  GLuint vao = 0;
  GLuint vertexBuffer = 0;
  GLuint indexBuffer = 0;
  struct Range {
    GLsizei count = 0;
    size_t offsetBytes = 0;
  };
  std::vector<Range> submeshes;
  int triangles = 0;
};

// Uploads meshes the first time they are drawn and again when their version
// moves; forgets meshes that nobody holds any more. Needs the GL context.
class GlMeshCache {
 public:
  GlMeshCache() = default;
  ~GlMeshCache();
  GlMeshCache(const GlMeshCache&) = delete;
  GlMeshCache& operator=(const GlMeshCache&) = delete;

  // Null for a mesh without triangles.
  const GlMesh* Get(const std::shared_ptr<Mesh>& mesh);
  // Frees the GPU copies of meshes that have been destroyed.
  void Collect();
  size_t size() const { return mEntries.size(); }

 private:
  struct Entry {
    std::weak_ptr<Mesh> source;
    uint32_t version = 0;
    GlMesh gpu;
  };
  static void Upload(const Mesh& mesh, GlMesh& gpu);
  static void Release(GlMesh& gpu);

  std::unordered_map<const Mesh*, Entry> mEntries;
};

}  // namespace pc::gl
