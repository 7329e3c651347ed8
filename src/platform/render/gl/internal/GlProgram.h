#pragma once

#include <epoxy/gl.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/render/gl/internal/GlMatrix.h"

namespace pc::gl {

// One linked GLSL program with its uniform locations looked up once.
class GlProgram {
 public:
  GlProgram() = default;
  ~GlProgram();
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;

  // Compiles and links; on failure returns false with the driver's log in `error`.
  bool Build(std::string_view name, const std::string& vertexSource, const std::string& fragmentSource,
             std::string& error);
  bool valid() const { return mProgram != 0; }
  void Use() const { glUseProgram(mProgram); }
  GLuint id() const { return mProgram; }

  // -1 for a uniform the driver optimised away (setting it is then a no-op).
  GLint Location(const char* name);

  void Set(const char* name, int v) { glUniform1i(Location(name), v); }
  void Set(const char* name, float v) { glUniform1f(Location(name), v); }
  void Set(const char* name, float x, float y) { glUniform2f(Location(name), x, y); }
  void Set(const char* name, const Vector3& v) { glUniform3f(Location(name), v.x, v.y, v.z); }
  void Set(const char* name, float x, float y, float z, float w) { glUniform4f(Location(name), x, y, z, w); }
  void Set(const char* name, const Mat4& m) { glUniformMatrix4fv(Location(name), 1, GL_FALSE, m.m); }
  void Set(const char* name, const Mat3& m) { glUniformMatrix3fv(Location(name), 1, GL_FALSE, m.m); }
  // `count` vec4s from `xyzw` into an array uniform.
  void SetArray4(const char* name, const float* xyzw, int count) {
    glUniform4fv(Location(name), count, xyzw);
  }

 private:
  GLuint mProgram = 0;
  std::unordered_map<std::string, GLint> mLocations;
};

}  // namespace pc::gl
