#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pc {

// Which GLSL the driver speaks: desktop OpenGL 3.3 core, or OpenGL ES 3.0 on
// phones. Every shader body is written once and compiles as both; only the
// first lines (version and default precisions) differ.
enum class GlslDialect { Desktop330, Es300 };

enum class ShaderStage { Vertex, Fragment };

// The programs the game's renderer draws with.
enum class ShaderProgramKind {
  Lit,       // meshes: sun with shadows, sky and ground ambient, fog, water and lane markings
  Depth,     // the sun's shadow map
  Particle,  // camera-facing quads for sparks, smoke, fire and explosions
  Flare,     // glows of the light bar, hidden behind what stands in front
  Sky,       // the background: zenith to horizon with the sun's glow
  Line,      // debug lines
};

// The source the driver compiles for one stage of a program.
class ShaderSources {
 public:
  static constexpr std::array<ShaderProgramKind, 6> kAllPrograms = {
      ShaderProgramKind::Lit,   ShaderProgramKind::Depth, ShaderProgramKind::Particle,
      ShaderProgramKind::Flare, ShaderProgramKind::Sky,   ShaderProgramKind::Line};

  // The version line and default precisions of one dialect and stage.
  static std::string_view Header(GlslDialect dialect, ShaderStage stage);
  // The dialect-free rest of the source.
  static std::string_view Body(ShaderProgramKind program, ShaderStage stage);
  // Header followed by body.
  static std::string Source(ShaderProgramKind program, ShaderStage stage, GlslDialect dialect);
  static const char* Name(ShaderProgramKind program);
};

}  // namespace pc
