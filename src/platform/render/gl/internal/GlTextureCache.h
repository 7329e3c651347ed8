#pragma once

#include <epoxy/gl.h>

#include <memory>
#include <unordered_map>

namespace pc {
class Texture2D;
}

namespace pc::gl {

// Uploads textures the first time they are drawn and again when their version
// moves; forgets textures that nobody holds any more. Needs the GL context.
class GlTextureCache {
 public:
  GlTextureCache();
  ~GlTextureCache();
  GlTextureCache(const GlTextureCache&) = delete;
  GlTextureCache& operator=(const GlTextureCache&) = delete;

  // The GL texture for `texture`; the 1×1 white texture for null or an empty one.
  GLuint Get(const std::shared_ptr<Texture2D>& texture);
  GLuint white() const { return mWhite; }
  void Collect();
  size_t size() const { return mEntries.size(); }

 private:
  struct Entry {
    std::weak_ptr<Texture2D> source;
    uint32_t version = 0;
    GLuint id = 0;
  };
  static void Upload(const Texture2D& texture, GLuint id);

  std::unordered_map<const Texture2D*, Entry> mEntries;
  GLuint mWhite = 0;
};

}  // namespace pc::gl
