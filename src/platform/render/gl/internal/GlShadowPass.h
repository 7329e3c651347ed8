#pragma once

#include <epoxy/gl.h>

#include <string>

#include "platform/render/gl/internal/GlMatrix.h"
#include "platform/render/gl/internal/GlProgram.h"

namespace pc {
class Camera;
struct GLFrameStats;
struct GLRenderSettings;
}  // namespace pc

namespace pc::gl {

class GlMeshCache;

// The sun's shadow map: the casters in the sphere round the main camera's
// view out to the shadow distance drawn into a depth texture, snapped to whole texels so shadows do not
// crawl as the camera moves. Flat ground layers and the interface cast none.
class GlShadowPass {
 public:
  GlShadowPass() = default;
  ~GlShadowPass();
  GlShadowPass(const GlShadowPass&) = delete;
  GlShadowPass& operator=(const GlShadowPass&) = delete;

  // Compiles the depth program; the error names what the driver refused.
  bool Init(std::string& error);
  // Redraws the map for this frame; nothing when shadows are off or there is no camera.
  void Draw(const GLRenderSettings& settings, const Camera* mainCamera, GlMeshCache& meshes,
            GLFrameStats& stats);

  bool drawn() const { return mDrawn; }
  // World to the shadow map's clip space, as of the last Draw.
  const Mat4& lightViewProj() const { return mLightViewProj; }
  GLuint texture() const { return mTexture; }
  // [Units: m] how far from the eye the map reaches, as of the last Draw.
  float reach() const { return mReach; }

 private:
  void EnsureMap(int requestedSize);

  GlProgram mDepth;
  GLuint mFbo = 0, mTexture = 0;
  int mSize = 0;
  Mat4 mLightViewProj;
  float mReach = 0.0f;
  bool mDrawn = false;
};

}  // namespace pc::gl
