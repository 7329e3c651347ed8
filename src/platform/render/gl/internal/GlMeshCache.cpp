/*
 * Keeps one GPU copy per mesh, keyed by the mesh's address. Get uploads on first use and again
 * when the version or the owner behind that address changes, then hands out a pointer into the
 * map. That pointer holds until Collect drops the entry, since adding other meshes does not move
 * map elements. The destructor and Collect delete GL objects, so the context must still be current
 * when they run.
 */
#include "platform/render/gl/internal/GlMeshCache.h"

#include <cstdint>
#include <cstring>

#include "platform/render/Mesh.h"

namespace pc::gl {

namespace {

struct Vertex {
  float position[3];
  float normal[3];
  float uv[2];
  uint8_t color[4];
};
// 12 + 12 + 8 + 4 bytes: no padding, so the stride equals the sum of the attributes.
static_assert(sizeof(Vertex) == 36);

// Clamps before scaling, as an out-of-range float would not fit the byte; adding a half rounds to
// nearest, so 0.5 becomes 128.
uint8_t ToByte(float v) {
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

}  // namespace

GlMeshCache::~GlMeshCache() {
  for (auto& [key, entry] : mEntries) Release(entry.gpu);
}

void GlMeshCache::Release(GlMesh& gpu) {
  if (gpu.vao) glDeleteVertexArrays(1, &gpu.vao);
  if (gpu.vertexBuffer) glDeleteBuffers(1, &gpu.vertexBuffer);
  if (gpu.indexBuffer) glDeleteBuffers(1, &gpu.indexBuffer);
  // Zeroed names make a second Release harmless and let Upload create new objects.
  gpu = GlMesh{};
}

void GlMeshCache::Upload(const Mesh& mesh, GlMesh& gpu) {
  const auto& positions = mesh.vertices();
  const auto& normals = mesh.normals();
  const auto& uvs = mesh.uvs();
  const auto& colors = mesh.colors();
  std::vector<Vertex> vertices(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    Vertex& v = vertices[i];
    v.position[0] = positions[i].x;
    v.position[1] = positions[i].y;
    v.position[2] = positions[i].z;
    // Normals, uvs and colours may be shorter than the positions; missing ones become up, a
    // default Vector2 and white.
    Vector3 n = i < normals.size() ? normals[i] : Vector3::up();
    v.normal[0] = n.x;
    v.normal[1] = n.y;
    v.normal[2] = n.z;
    Vector2 uv = i < uvs.size() ? uvs[i] : Vector2();
    v.uv[0] = uv.x;
    v.uv[1] = uv.y;
    Color c = i < colors.size() ? colors[i] : Color::white();
    v.color[0] = ToByte(c.r);
    v.color[1] = ToByte(c.g);
    v.color[2] = ToByte(c.b);
    v.color[3] = ToByte(c.a);
  }
  // A repeated upload keeps the same names and replaces only their contents.
  if (!gpu.vao) {
    glGenVertexArrays(1, &gpu.vao);
    glGenBuffers(1, &gpu.vertexBuffer);
    glGenBuffers(1, &gpu.indexBuffer);
  }
  glBindVertexArray(gpu.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
               GL_STATIC_DRAW);
  // The vertex array records this binding, so it must be made while the array is bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices().size() * sizeof(uint32_t)),
               mesh.indices().data(), GL_STATIC_DRAW);
  const GLsizei stride = sizeof(Vertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(3);
  // GL_TRUE maps bytes 0..255 to 0..1 in the shader.
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<void*>(offsetof(Vertex, color)));
  glBindVertexArray(0);

  gpu.submeshes.clear();
  // Draw calls take a byte offset: an indexStart of 6 becomes 24.
  for (const SubMesh& s : mesh.submeshes())
    gpu.submeshes.push_back({static_cast<GLsizei>(s.indexCount), s.indexStart * sizeof(uint32_t)});
  gpu.triangles = mesh.triangleCount();
}

const GlMesh* GlMeshCache::Get(const std::shared_ptr<Mesh>& mesh) {
  if (!mesh || mesh->indices().empty()) return nullptr;
  Entry& e = mEntries[mesh.get()];
  // A different mesh at the address of a destroyed one, or new contents.
  bool same = !e.source.expired() && e.source.lock() == mesh;
  if (!same || e.version != mesh->version() || !e.gpu.vao) {
    e.source = mesh;
    e.version = mesh->version();
    Upload(*mesh, e.gpu);
  }
  return &e.gpu;
}

void GlMeshCache::Collect() {
  // erase returns the next entry, so the iterator advances by hand only when the entry stays.
  for (auto it = mEntries.begin(); it != mEntries.end();) {
    if (it->second.source.expired()) {
      Release(it->second.gpu);
      it = mEntries.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace pc::gl
