/*
 * Keeps one GL texture per source texture, keyed by address, with a single white texel standing in
 * for null or empty ones. Get uploads when the entry is new, the version has moved or another
 * texture now lives at that address; Collect deletes entries whose source is gone. An upload
 * leaves its texture bound on the active unit while a hit binds nothing, so callers must bind the
 * returned id themselves.
 */
#include "platform/render/gl/internal/GlTextureCache.h"

#include <cstdint>

#include "platform/render/Texture2D.h"

namespace pc::gl {

GlTextureCache::GlTextureCache() {
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &mWhite);
  glBindTexture(GL_TEXTURE_2D, mWhite);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

GlTextureCache::~GlTextureCache() {
  for (auto& [key, e] : mEntries) glDeleteTextures(1, &e.id);
  glDeleteTextures(1, &mWhite);
}

void GlTextureCache::Upload(const Texture2D& texture, GLuint id) {
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Rows from the bottom up, as GL expects them.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width(), texture.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texture.pixels().data());
  const bool mips = texture.filterMode == FilterMode::Trilinear;
  if (mips) glGenerateMipmap(GL_TEXTURE_2D);
  const GLint mag = texture.filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
  // Without mipmaps the minifying filter must not be a mipmap one, or the texture would be
  // incomplete.
  const GLint min = mips ? GL_LINEAR_MIPMAP_LINEAR : mag;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  const GLint wrap = texture.wrapMode == TextureWrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

GLuint GlTextureCache::Get(const std::shared_ptr<Texture2D>& texture) {
  // Returning before the map lookup keeps unusable textures from creating entries.
  if (!texture || texture->width() <= 0 || texture->height() <= 0 || texture->pixels().empty()) return mWhite;
  Entry& e = mEntries[texture.get()];
  bool same = !e.source.expired() && e.source.lock() == texture;
  if (!e.id) glGenTextures(1, &e.id);
  // A fresh entry has an expired source, so it uploads even if its version happens to match.
  if (!same || e.version != texture->version()) {
    e.source = texture;
    e.version = texture->version();
    Upload(*texture, e.id);
  }
  return e.id;
}

void GlTextureCache::Collect() {
  for (auto it = mEntries.begin(); it != mEntries.end();) {
    if (it->second.source.expired()) {
      glDeleteTextures(1, &it->second.id);
      it = mEntries.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace pc::gl
