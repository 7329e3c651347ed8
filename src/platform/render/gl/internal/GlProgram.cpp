/*
 * Turns a pair of GLSL sources into a linked program and remembers its uniform locations. Build
 * compiles both stages, links them and only then replaces the program held before, so a failed
 * rebuild leaves the old one usable. Each failure path deletes what it created and puts the stage
 * and the driver's log in the error. Location asks the driver once per name until the next
 * successful Build.
 */
#include "platform/render/gl/internal/GlProgram.h"

#include <vector>

namespace pc::gl {

namespace {

std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // At least one zero byte, so an empty log still reads as a terminated string.
  std::vector<char> text(static_cast<size_t>(length > 1 ? length : 1), '\0');
  glGetShaderInfoLog(shader, static_cast<GLsizei>(text.size()), nullptr, text.data());
  return std::string(text.data());
}

std::string ProgramLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::vector<char> text(static_cast<size_t>(length > 1 ? length : 1), '\0');
  glGetProgramInfoLog(program, static_cast<GLsizei>(text.size()), nullptr, text.data());
  return std::string(text.data());
}

// Returns 0 on failure, with the log in `error` and the shader already deleted.
GLuint Compile(GLenum stage, const std::string& source, std::string& error) {
  GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    error = ShaderLog(shader);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

GlProgram::~GlProgram() {
  if (mProgram) glDeleteProgram(mProgram);
}

bool GlProgram::Build(std::string_view name, const std::string& vertexSource,
                      const std::string& fragmentSource, std::string& error) {
  std::string log;
  GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, log);
  if (!vs) {
    error = "the " + std::string(name) + " vertex shader does not compile: " + log;
    return false;
  }
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, log);
  if (!fs) {
    glDeleteShader(vs);
    error = "the " + std::string(name) + " fragment shader does not compile: " + log;
    return false;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Deleting an attached shader only marks it; GL frees it together with the program, on the
  // failed path too.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    error = "the " + std::string(name) + " program does not link: " + ProgramLog(program);
    glDeleteProgram(program);
    return false;
  }
  if (mProgram) glDeleteProgram(mProgram);
  mProgram = program;
  // Locations belong to one link and may differ in the next.
  mLocations.clear();
  return true;
}

GLint GlProgram::Location(const char* name) {
  auto it = mLocations.find(name);
  if (it != mLocations.end()) return it->second;
  GLint loc = glGetUniformLocation(mProgram, name);
  // A result of -1 is stored too, so absent names are not looked up again.
  mLocations.emplace(name, loc);
  return loc;
}

}  // namespace pc::gl
