/*
 * Draws particles and light flares as camera-facing quads, with one instance record per quad and a
 * four-corner strip shared by both kinds. Init must succeed first, since it builds the two
 * programs and the vertex layouts. Each draw method gathers its instances in a reused vector,
 * uploads them whole and draws them instanced. UpdateFlareGlow fills the map of faded brightnesses
 * that DrawFlares reads, so it has to run before it. Init, the draws and the destructor need the
 * GL context current.
 */
#include "platform/render/gl/internal/GlBillboards.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/core/Layers.h"
#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/LensFlare.h"
#include "platform/render/RenderFrame.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/gl/GLRenderBackend.h"
#include "platform/render/gl/ShaderSources.h"

namespace pc::gl {

namespace {

// Texture unit the flare program reads the scene depth from.
constexpr int kUnitSceneDepth = 2;

Vector3 ToVector(const Color& c) {
  return {c.r, c.g, c.b};
}
Vector3 Mix(const Vector3& a, const Vector3& b, float t) {
  return a + (b - a) * t;
}

// Fire, sparks and explosions glow (added to what is behind); grey and dark
// particles (smoke, dust) cover what is behind.
float AdditiveFor(const Color& c) {
  // Saturation is the spread between the strongest and weakest channel relative to the strongest;
  // black is given 0 to avoid dividing by zero.
  float hi = std::max(c.r, std::max(c.g, c.b));
  float lo = std::min(c.r, std::min(c.g, c.b));
  float saturation = hi > 0.0f ? (hi - lo) / hi : 0.0f;
  // Both limits must be passed. Orange (1, 0.5, 0.1) has saturation 0.9 and peak 1, so it glows;
  // grey (0.6, 0.6, 0.6) has saturation 0, and dark red (0.4, 0, 0) peaks too low, so both cover.
  return saturation > 0.35f && hi > 0.55f ? 1.0f : 0.0f;
}

}  // namespace

GlBillboards::~GlBillboards() {
  GLuint vaos[] = {mParticleVao, mFlareVao};
  glDeleteVertexArrays(2, vaos);
  GLuint bufs[] = {mCornerVbo, mParticleVbo, mFlareVbo};
  glDeleteBuffers(3, bufs);
}

bool GlBillboards::Init(std::string& error) {
  struct Build {
    GlProgram* program;
    ShaderProgramKind kind;
  };
  const Build builds[] = {{&mParticle, ShaderProgramKind::Particle}, {&mFlare, ShaderProgramKind::Flare}};
  for (const Build& b : builds) {
    // The first program that fails to build ends Init with its error, before any buffer or vertex
    // array is made.
    if (!b.program->Build(ShaderSources::Name(b.kind),
                          ShaderSources::Source(b.kind, ShaderStage::Vertex, GlslDialect::Desktop330),
                          ShaderSources::Source(b.kind, ShaderStage::Fragment, GlslDialect::Desktop330),
                          error))
      return false;
  }

  // Corners of a quad as a triangle strip, shared by particles and flares.
  const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  glGenBuffers(1, &mCornerVbo);
  glBindBuffer(GL_ARRAY_BUFFER, mCornerVbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);

  glGenVertexArrays(1, &mParticleVao);
  glGenBuffers(1, &mParticleVbo);
  glBindVertexArray(mParticleVao);
  // glVertexAttribPointer records whichever array buffer is bound at that moment, so the corner
  // buffer is bound for attribute 0 and the instance buffer for the attributes after it. Swapping
  // the binds would read corners from instance data.
  glBindBuffer(GL_ARRAY_BUFFER, mCornerVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, mParticleVbo);
  const GLsizei ps = sizeof(ParticleInstance);
  glEnableVertexAttribArray(1);
  // Four floats starting at center take in the three coordinates and the size stored right behind
  // them, so those two fields must stay adjacent.
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, ps,
                        reinterpret_cast<void*>(offsetof(ParticleInstance, center)));
  // Divisor 1 advances the attribute once per quad; the corners keep the default of 0 and advance
  // per vertex.
  glVertexAttribDivisor(1, 1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, ps,
                        reinterpret_cast<void*>(offsetof(ParticleInstance, color)));
  glVertexAttribDivisor(2, 1);
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, ps,
                        reinterpret_cast<void*>(offsetof(ParticleInstance, additive)));
  glVertexAttribDivisor(3, 1);

  glGenVertexArrays(1, &mFlareVao);
  glGenBuffers(1, &mFlareVbo);
  glBindVertexArray(mFlareVao);
  glBindBuffer(GL_ARRAY_BUFFER, mCornerVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, mFlareVbo);
  const GLsizei fs = sizeof(FlareInstance);
  glEnableVertexAttribArray(1);
  // Same layout rule as for particles: center and size are read together as one four-float
  // attribute.
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, fs,
                        reinterpret_cast<void*>(offsetof(FlareInstance, center)));
  glVertexAttribDivisor(1, 1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, fs,
                        reinterpret_cast<void*>(offsetof(FlareInstance, color)));
  glVertexAttribDivisor(2, 1);
  glBindVertexArray(0);
  return true;
}

void GlBillboards::DrawParticles(const Camera& camera, const RenderFrame& frame, const Mat4& viewProj,
                                 const GLRenderSettings& settings, GLFrameStats& stats) {
  mParticleData.clear();
  const Vector3 eye = camera.node().position();
  for (ParticleSystem* ps : frame.particleSystems) {
    if (!ps) continue;
    if ((camera.cullingMask & Layers::Bit(ps->owner().layer())) == 0) continue;
    // Emptied for each system so that the previous system's billboards are not added a second
    // time.
    mBillboards.clear();
    ps->GetBillboards(mBillboards);
    for (const ParticleBillboard& b : mBillboards) {
      if (b.size <= 0.0f || b.color.a <= 0.0f) continue;
      mParticleData.push_back({{b.position.x, b.position.y, b.position.z},
                               b.size,
                               {b.color.r, b.color.g, b.color.b, b.color.a},
                               AdditiveFor(b.color)});
    }
  }
  if (mParticleData.empty()) return;
  // Covering particles blend correctly only from back to front, so the farthest comes first,
  // across all systems together. Squared distances give the same order without a square root.
  std::sort(mParticleData.begin(), mParticleData.end(),
            [&](const ParticleInstance& a, const ParticleInstance& b) {
              Vector3 pa(a.center[0], a.center[1], a.center[2]), pb(b.center[0], b.center[1], b.center[2]);
              return (pa - eye).sqrMagnitude() > (pb - eye).sqrMagnitude();
            });
  stats.particles += static_cast<int>(mParticleData.size());

  const Quaternion rot = camera.node().rotation();
  mParticle.Use();
  mParticle.Set("uViewProj", viewProj);
  // The camera's own right and up axes in world space span the quads, which keeps them parallel to
  // the screen.
  mParticle.Set("uCamRight", rot * Vector3::right());
  mParticle.Set("uCamUp", rot * Vector3::up());
  mParticle.Set("uCameraPos", eye);
  const float farPlane = camera.farClipPlane;
  // Fog runs from a fraction of the far plane to the plane itself: with a far plane of 500 and a
  // fraction of 0.6, from 300 to 500.
  mParticle.Set("uFogRange", farPlane * settings.fogStartFraction, farPlane);
  // The clear colour moves 55 percent of the way to a pale blue-grey; black, for instance, becomes
  // about (0.47, 0.49, 0.51).
  mParticle.Set("uFogColor", Mix(ToVector(camera.clearColor), Vector3(0.86f, 0.89f, 0.93f), 0.55f));
  glBindVertexArray(mParticleVao);
  glBindBuffer(GL_ARRAY_BUFFER, mParticleVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mParticleData.size() * sizeof(ParticleInstance)),
               mParticleData.data(), GL_STREAM_DRAW);
  glEnable(GL_BLEND);
  // With these factors the output colour is added in full and the background is scaled by one
  // minus the output alpha. Alpha 0 therefore adds and alpha 1 replaces, which lets glowing and
  // covering particles share one sorted draw.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  // Particles must not write depth, or a near transparent quad would hide things drawn behind it
  // later. Depth writes and blending keep these settings on return.
  glDepthMask(GL_FALSE);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(mParticleData.size()));
  ++stats.drawCalls;
  glEnable(GL_CULL_FACE);
}

void GlBillboards::UpdateFlareGlow() {
  const float dt = Time::deltaTime();
  // A glow fades over the frames drawn one after another; after frames that
  // were not drawn (screenshots of a headless run) it shows its brightness as it is.
  const long long frame = Time::frameCount();
  // A second call within the same frame does not count as consecutive either, and would make the
  // glows jump to their targets.
  const bool consecutive = frame == mGlowFrame + 1;
  mGlowFrame = frame;
  // Built afresh from the flares listed now, so entries for flares that have left the list drop
  // out. This matters because DrawFlares dereferences the pointers used as keys.
  std::unordered_map<const LensFlare*, float> next;
  for (LensFlare* f : RenderSystem::lensFlares()) {
    if (!f) continue;
    const bool live = f->isActiveAndEnabled() && !f->owner().destroying();
    const float target = live ? std::max(f->brightness, 0.0f) : 0.0f;
    auto it = mFlareGlow.find(f);
    // A flare seen for the first time starts at its target instead of fading in from dark.
    float glow = it != mFlareGlow.end() && consecutive ? it->second : target;
    const float step = std::max(f->fadeSpeed, 0.0f) * dt;
    // The glow moves towards the target by at most one step and never past it. With target 1, fade
    // speed 4 and 0.02 s the step is 0.08: 0.5 becomes 0.58, and 0.95 stops at 1. A fade speed of
    // zero or less jumps straight there.
    glow = f->fadeSpeed <= 0.0f
               ? target
               : (glow < target ? std::min(glow + step, target) : std::max(glow - step, target));
    if (!live) glow = 0.0f;  // a hidden light bar goes dark at once
    next[f] = glow;
  }
  mFlareGlow.swap(next);
}

void GlBillboards::DrawFlares(const Camera& camera, const Mat4& viewProj, int width, int height,
                              float nearPlane, float farPlane, GLuint sceneDepth,
                              const GLRenderSettings& settings, GLFrameStats& stats) {
  mFlare.Use();
  mFlare.Set("uNearFar", nearPlane, farPlane);
  mFlareData.clear();
  for (const auto& [f, glow] : mFlareGlow) {
    if (glow <= 0.001f) continue;
    if ((camera.cullingMask & Layers::Bit(f->owner().layer())) == 0) continue;
    const Vector3 p = f->node().position();
    // Size grows with the square root of the glow, capped at twice flareSize from glow 4 on. The
    // fourth colour value reaches its cap of 1.5 sooner: glow 0.25 gives half size and 0.4, glow 1
    // gives full size and 1.5.
    const float size = settings.flareSize * std::sqrt(std::min(glow, 4.0f));
    mFlareData.push_back(
        {{p.x, p.y, p.z}, size, {f->color.r, f->color.g, f->color.b, std::min(glow * 1.6f, 1.5f)}});
  }
  if (mFlareData.empty()) return;
  stats.flares += static_cast<int>(mFlareData.size());
  // Fixed-function depth testing is off because the flare program gets the scene depth as a
  // texture instead.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  // Pure addition gives the same sum in any order, so the unsorted map order does no harm.
  glBlendFunc(GL_ONE, GL_ONE);
  mFlare.Set("uViewProj", viewProj);
  mFlare.Set("uAspect", static_cast<float>(width) / static_cast<float>(std::max(height, 1)));
  mFlare.Set("uTexel", 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
  mFlare.Set("uSceneDepth", kUnitSceneDepth);
  // The distance is held to at least 0.1 and the smallest scale to between 0 and 1, whatever the
  // settings contain.
  mFlare.Set("uFlareFalloff", std::max(settings.flareFullSizeDistance, 0.1f),
             std::clamp(settings.flareMinScale, 0.0f, 1.0f));
  glActiveTexture(GL_TEXTURE0 + kUnitSceneDepth);
  glBindTexture(GL_TEXTURE_2D, sceneDepth);
  glBindVertexArray(mFlareVao);
  glBindBuffer(GL_ARRAY_BUFFER, mFlareVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mFlareData.size() * sizeof(FlareInstance)),
               mFlareData.data(), GL_STREAM_DRAW);
  // A round glow, then a horizontal streak through it.
  mFlare.Set("uStretch", 1.0f, 1.0f);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(mFlareData.size()));
  // Only the uniform changes between the two draws; the uploaded instances are used again, four
  // times as wide and 0.22 times as high.
  mFlare.Set("uStretch", 4.0f, 0.22f);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(mFlareData.size()));
  stats.drawCalls += 2;
  // Unbinding the depth texture keeps it from being sampled while a later pass renders into it,
  // and unit 0 becomes active again for code that binds without choosing a unit.
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_BLEND);
}

}  // namespace pc::gl
