#include "platform/render/gl/internal/GlShadowPass.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Layers.h"
#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/gl/GLRenderBackend.h"
#include "platform/render/gl/ShaderSources.h"
#include "platform/render/gl/internal/GlDrawPose.h"
#include "platform/render/gl/internal/GlMeshCache.h"

namespace pc::gl {

namespace {

// Surfaces that lie flat on the ground only receive shadows: drawing them into
// the shadow map would only shade themselves.
uint32_t FlatLayers() {
  return Layers::Bit(4) | Layers::Bit(8) | Layers::Bit(17) |
         Layers::Bit(18);  // Water, Road, Ground, Sidewalk
}

constexpr int kLayerUI = 5;

}  // namespace

GlShadowPass::~GlShadowPass() {
  glDeleteFramebuffers(1, &mFbo);
  glDeleteTextures(1, &mTexture);
}

bool GlShadowPass::Init(std::string& error) {
  const ShaderProgramKind kind = ShaderProgramKind::Depth;
  return mDepth.Build(ShaderSources::Name(kind),
                      ShaderSources::Source(kind, ShaderStage::Vertex, GlslDialect::Desktop330),
                      ShaderSources::Source(kind, ShaderStage::Fragment, GlslDialect::Desktop330), error);
}

void GlShadowPass::EnsureMap(int requestedSize) {
  int size = requestedSize;
  if (size <= 0) return;
  size = std::clamp(size, 256, 8192);
  if (size == mSize && mFbo) return;
  mSize = size;
  if (!mFbo) {
    glGenFramebuffers(1, &mFbo);
    glGenTextures(1, &mTexture);
  }
  glBindTexture(GL_TEXTURE_2D, mTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindFramebuffer(GL_FRAMEBUFFER, mFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, mTexture, 0);
  GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlShadowPass::Draw(const GLRenderSettings& settings, const Camera* mainCamera, GlMeshCache& meshes,
                        GLFrameStats& stats) {
  mDrawn = false;
  if (settings.shadowMapSize <= 0 || !mainCamera) return;
  EnsureMap(settings.shadowMapSize);

  Vector3 travel = settings.sunDirection.normalized();
  if (travel == Vector3::zero()) travel = Vector3::down();
  const Quaternion lightRot =
      Quaternion::LookRotation(travel, std::fabs(travel.y) > 0.99f ? Vector3::forward() : Vector3::up());
  const Mat4 lightView = Mat4::View(Vector3::zero(), lightRot);

  // The map covers the slice of the view from the eye out to the shadow distance:
  // the sphere round that slice, so its size does not change as the camera turns.
  const SceneNode& camNode = mainCamera->node();
  // The sphere round the whole slice holds more than the old square in front of
  // the eye did: it reaches 0.7 of the shadow distance to cost about as many casters.
  const float reach = std::min(settings.shadowDistance * 0.7f, mainCamera->farClipPlane);
  const float tanHalf = std::tan(mainCamera->fieldOfView * 0.5f * 0.017453293f);
  const float aspect = std::max(mainCamera->aspect, 0.1f);
  const float cornerSq = 1.0f + tanHalf * tanHalf * (1.0f + aspect * aspect);  // per unit of depth, squared
  const float near = std::max(mainCamera->nearClipPlane, 0.01f);
  // Centre on the view axis at the depth that balances the nearest and farthest corners.
  const float along = std::min(0.5f * (reach + near) * cornerSq, reach);
  const Vector3 focus = camNode.position() + camNode.forward() * along;
  const float farSq = reach * reach * cornerSq;
  const float radius = std::sqrt(std::max(farSq - 2.0f * reach * along + along * along,
                                          near * near * cornerSq - 2.0f * near * along + along * along)) +
                       1.0f;
  mReach = reach;
  Vector3 c = lightView.TransformPoint(focus);
  // Snap to whole texels so the shadows do not crawl as the camera moves.
  const float texel = 2.0f * radius / static_cast<float>(mSize);
  c.x = std::floor(c.x / texel) * texel;
  c.y = std::floor(c.y / texel) * texel;
  const float depthReach = radius + 150.0f;
  const Mat4 ortho = Mat4::Orthographic(c.x - radius, c.x + radius, c.y - radius, c.y + radius,
                                        c.z - depthReach, c.z + radius + 50.0f);
  mLightViewProj = ortho * lightView;

  glBindFramebuffer(GL_FRAMEBUFFER, mFbo);
  glViewport(0, 0, mSize, mSize);
  // The clear obeys the depth mask and the scissor box, which the interface pass
  // may leave set: a map cleared in part keeps the casters of earlier frames
  // there, and the ground under them in their shade.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 3.0f);
  mDepth.Use();
  mDepth.Set("uLightViewProj", mLightViewProj);
  const GLint modelLoc = mDepth.Location("uModel");

  const uint32_t flat = FlatLayers();
  int casters = 0;
  for (MeshRenderer* r : RenderSystem::renderers()) {
    if (!r || !r->castShadows || !r->mesh() || !r->isActiveAndEnabled()) continue;
    const int layer = r->owner().layer();
    if (layer == kLayerUI || (flat & Layers::Bit(layer))) continue;
    if ((mainCamera->cullingMask & Layers::Bit(layer)) == 0) continue;
    const Bounds b = r->bounds();
    const Vector3 p = lightView.TransformPoint(b.center);
    const float e = b.extents.magnitude();
    if (std::fabs(p.x - c.x) > radius + e || std::fabs(p.y - c.y) > radius + e) continue;
    const GlMesh* mesh = meshes.Get(r->mesh());
    if (!mesh) continue;
    const Mat4 model = DrawnModelMatrix(*r);
    glUniformMatrix4fv(modelLoc, 1, GL_FALSE, model.m);
    glBindVertexArray(mesh->vao);
    glDrawElements(GL_TRIANGLES, mesh->triangles * 3, GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
    stats.triangles += mesh->triangles;
    ++casters;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  stats.shadowCasters = casters;
  mDrawn = true;
}

}  // namespace pc::gl
