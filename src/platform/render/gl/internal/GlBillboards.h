#pragma once

#include <epoxy/gl.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/ParticleSystem.h"
#include "platform/render/gl/internal/GlMatrix.h"
#include "platform/render/gl/internal/GlProgram.h"

namespace pc {
class Camera;
class LensFlare;
struct GLFrameStats;
struct GLRenderSettings;
struct RenderFrame;
}  // namespace pc

namespace pc::gl {

// Camera-facing quads drawn instanced: particle billboards (sorted back to
// front; glowing colours added, smoke and dust covering) and light-bar flares
// (a glow and a streak, hidden by what stands in front of them in the scene
// depth, fading in and out at each flare's speed).
class GlBillboards {
 public:
  GlBillboards() = default;
  ~GlBillboards();
  GlBillboards(const GlBillboards&) = delete;
  GlBillboards& operator=(const GlBillboards&) = delete;

  // Compiles the programs and prepares the instance buffers.
  bool Init(std::string& error);

  void DrawParticles(const Camera& camera, const RenderFrame& frame, const Mat4& viewProj,
                     const GLRenderSettings& settings, GLFrameStats& stats);
  // Moves every flare's glow toward its brightness; once a frame.
  void UpdateFlareGlow();
  // Into the bound colour target, testing against `sceneDepth` (the view's depth texture).
  void DrawFlares(const Camera& camera, const Mat4& viewProj, int width, int height, float nearPlane,
                  float farPlane, GLuint sceneDepth, const GLRenderSettings& settings, GLFrameStats& stats);

 private:
  struct ParticleInstance {
    float center[3];
    float size;
    float color[4];
    float additive;
  };
  static_assert(sizeof(ParticleInstance) == 36);
  struct FlareInstance {
    float center[3];
    float size;
    float color[4];
  };

  GlProgram mParticle, mFlare;
  GLuint mCornerVbo = 0;
  GLuint mParticleVao = 0, mParticleVbo = 0;
  GLuint mFlareVao = 0, mFlareVbo = 0;
  std::unordered_map<const LensFlare*, float> mFlareGlow;
  long long mGlowFrame = -2;  // the frame of the last UpdateFlareGlow
  std::vector<ParticleBillboard> mBillboards;
  std::vector<ParticleInstance> mParticleData;
  std::vector<FlareInstance> mFlareData;
};

}  // namespace pc::gl
