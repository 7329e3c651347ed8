#include "platform/render/gl/GLRenderBackend.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/Render.h"
#include "platform/render/gl/ShaderSources.h"
#include "platform/render/gl/Window.h"
#include "platform/render/gl/internal/GlMatrix.h"
#include "platform/render/gl/internal/GlMeshCache.h"
#include "platform/render/gl/internal/GlProgram.h"
#include "platform/render/gl/internal/GlTextureCache.h"
#include "platform/render/gl/internal/PngWriter.h"

namespace pc {

using gl::Mat3;
using gl::Mat4;

namespace {

// Texture units the lit program reads.
constexpr int kUnitMain = 0;
constexpr int kUnitShadow = 1;
constexpr int kUnitSceneDepth = 2;

// GPU copies of meshes and textures nobody holds are freed this often. [Units: frames]
constexpr long long kCollectEvery = 300;

// Surfaces that lie flat on the ground only receive shadows: drawing them into
// the shadow map would only shade themselves.
uint32_t FlatLayers() {
  return Layers::Bit(4) | Layers::Bit(8) | Layers::Bit(17) |
         Layers::Bit(18);  // Water, Road, Ground, Sidewalk
}

constexpr int kLayerUI = 5;

Vector3 ToVector(const Color& c) {
  return {c.r, c.g, c.b};
}
Vector3 Mix(const Vector3& a, const Vector3& b, float t) {
  return a + (b - a) * t;
}

enum class Shading { Lit = 0, Unlit = 1, Water = 2, Charred = 3 };

// Where in the frame a surface is drawn.
enum class Queue { Opaque, Marking, Blended };

struct DrawItem {
  const gl::GlMesh* mesh = nullptr;
  int submesh = 0;
  const Material* material = nullptr;
  Mat4 model;
  float distance = 0.0f;  // to the eye, for back-to-front order
  bool receiveShadows = true;
};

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

struct LineVertex {
  float position[3];
  uint8_t color[4];
};

uint8_t ToByte(float v) {
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

Queue QueueOf(const Material& m) {
  switch (m.shader) {
    case ShaderKind::LaneMarking:
      return Queue::Marking;
    case ShaderKind::Transparent:
    case ShaderKind::Water:
      return Queue::Blended;
    default:
      return m.color.a < 0.999f ? Queue::Blended : Queue::Opaque;
  }
}

Shading ShadingOf(const Material& m) {
  if (m.shader == ShaderKind::Unlit) return Shading::Unlit;
  if (m.shader == ShaderKind::Water) return Shading::Water;
  if (StartsWith(m.name, "Burnt") || StartsWith(m.name, "burnt")) return Shading::Charred;
  return Shading::Lit;
}

// Fire, sparks and explosions glow (added to what is behind); grey and dark
// particles (smoke, dust) cover what is behind.
float AdditiveFor(const Color& c) {
  float hi = std::max(c.r, std::max(c.g, c.b));
  float lo = std::min(c.r, std::min(c.g, c.b));
  float saturation = hi > 0.0f ? (hi - lo) / hi : 0.0f;
  return saturation > 0.35f && hi > 0.55f ? 1.0f : 0.0f;
}

Material& DefaultMaterial() {
  static Material m("Default", Color(0.75f, 0.75f, 0.75f, 1.0f));
  return m;
}

}  // namespace

struct GLRenderBackend::Impl {
  Window* window = nullptr;
  GLRenderSettings settings;

  gl::GlProgram lit, depth, particle, flare, sky, line;
  gl::GlMeshCache meshes;
  gl::GlTextureCache textures;

  struct LitUniforms {
    GLint model, normalMatrix, color, emission, shading, receiveShadows, specular;
  } litU{};

  // The scene is drawn off screen: colour plus a depth texture the flares read.
  // `overlayFbo` shares the colour texture without the depth, so flares and the
  // interface draw while the depth texture is being sampled.
  GLuint sceneFbo = 0, overlayFbo = 0, colorTex = 0, depthTex = 0;
  int targetWidth = 0, targetHeight = 0;
  GLuint shadowFbo = 0, shadowTex = 0;
  int shadowSize = 0;

  GLuint emptyVao = 0;
  GLuint cornerVbo = 0;
  GLuint particleVao = 0, particleVbo = 0;
  GLuint flareVao = 0, flareVbo = 0;
  GLuint lineVao = 0, lineVbo = 0;

  std::vector<Overlay> overlays;
  std::string shotPath;
  long long shotFrame = 0;
  bool shotQuit = false;

  long long frames = 0;
  GLFrameStats stats;
  bool haveFrame = false;

  std::unordered_map<const LensFlare*, float> flareGlow;

  std::vector<DrawItem> opaque, markings, blended;
  std::vector<ParticleBillboard> billboards;
  std::vector<ParticleInstance> particleData;
  std::vector<FlareInstance> flareData;
  std::vector<LineVertex> lineData;
  std::vector<GLScreenLabel> labels;

  // Per-frame light.
  Mat4 lightViewProj;
  bool shadowsDrawn = false;
  Vector3 toSun;

  ~Impl();
  bool Init(std::string& error);
  void EnsureTargets(int width, int height);
  void EnsureShadowMap();
  Mat4 ModelMatrix(const MeshRenderer& r);
  void ShadowPass(const Camera* mainCamera);
  void DrawView(const CameraView& view, bool first, const RenderFrame& frame, int width, int height);
  void DrawItems(std::vector<DrawItem>& items);
  void DrawParticles(const Camera& camera, const RenderFrame& frame, const Mat4& viewProj);
  void DrawFlares(const Camera& camera, const Mat4& viewProj, int width, int height);
  void DrawDebug(const RenderFrame& frame, const Mat4& viewProj);
  void UpdateFlareGlow();
  std::string ReadBack(std::vector<uint8_t>& rgba, int& width, int& height);
};

GLRenderBackend::Impl::~Impl() {
  GLuint fbos[] = {sceneFbo, overlayFbo, shadowFbo};
  glDeleteFramebuffers(3, fbos);
  GLuint texs[] = {colorTex, depthTex, shadowTex};
  glDeleteTextures(3, texs);
  GLuint vaos[] = {emptyVao, particleVao, flareVao, lineVao};
  glDeleteVertexArrays(4, vaos);
  GLuint bufs[] = {cornerVbo, particleVbo, flareVbo, lineVbo};
  glDeleteBuffers(4, bufs);
}

bool GLRenderBackend::Impl::Init(std::string& error) {
  struct Build {
    gl::GlProgram* program;
    ShaderProgramKind kind;
  };
  const Build builds[] = {{&lit, ShaderProgramKind::Lit},           {&depth, ShaderProgramKind::Depth},
                          {&particle, ShaderProgramKind::Particle}, {&flare, ShaderProgramKind::Flare},
                          {&sky, ShaderProgramKind::Sky},           {&line, ShaderProgramKind::Line}};
  for (const Build& b : builds) {
    if (!b.program->Build(ShaderSources::Name(b.kind),
                          ShaderSources::Source(b.kind, ShaderStage::Vertex, GlslDialect::Desktop330),
                          ShaderSources::Source(b.kind, ShaderStage::Fragment, GlslDialect::Desktop330),
                          error))
      return false;
  }
  litU.model = lit.Location("uModel");
  litU.normalMatrix = lit.Location("uNormalMatrix");
  litU.color = lit.Location("uColor");
  litU.emission = lit.Location("uEmission");
  litU.shading = lit.Location("uShading");
  litU.receiveShadows = lit.Location("uReceiveShadows");
  litU.specular = lit.Location("uSpecular");

  glGenVertexArrays(1, &emptyVao);

  // Corners of a quad as a triangle strip, shared by particles and flares.
  const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  glGenBuffers(1, &cornerVbo);
  glBindBuffer(GL_ARRAY_BUFFER, cornerVbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);

  glGenVertexArrays(1, &particleVao);
  glGenBuffers(1, &particleVbo);
  glBindVertexArray(particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, cornerVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
  const GLsizei ps = sizeof(ParticleInstance);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, ps,
                        reinterpret_cast<void*>(offsetof(ParticleInstance, center)));
  glVertexAttribDivisor(1, 1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, ps,
                        reinterpret_cast<void*>(offsetof(ParticleInstance, color)));
  glVertexAttribDivisor(2, 1);
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, ps,
                        reinterpret_cast<void*>(offsetof(ParticleInstance, additive)));
  glVertexAttribDivisor(3, 1);

  glGenVertexArrays(1, &flareVao);
  glGenBuffers(1, &flareVbo);
  glBindVertexArray(flareVao);
  glBindBuffer(GL_ARRAY_BUFFER, cornerVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, flareVbo);
  const GLsizei fs = sizeof(FlareInstance);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, fs,
                        reinterpret_cast<void*>(offsetof(FlareInstance, center)));
  glVertexAttribDivisor(1, 1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, fs,
                        reinterpret_cast<void*>(offsetof(FlareInstance, color)));
  glVertexAttribDivisor(2, 1);

  glGenVertexArrays(1, &lineVao);
  glGenBuffers(1, &lineVbo);
  glBindVertexArray(lineVao);
  glBindBuffer(GL_ARRAY_BUFFER, lineVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                        reinterpret_cast<void*>(offsetof(LineVertex, position)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(LineVertex),
                        reinterpret_cast<void*>(offsetof(LineVertex, color)));
  glBindVertexArray(0);

  GLenum status = glGetError();
  if (status != GL_NO_ERROR) {
    error = "the driver reported error " + std::to_string(status) + " while preparing the renderer";
    return false;
  }
  return true;
}

void GLRenderBackend::Impl::EnsureTargets(int width, int height) {
  if (width == targetWidth && height == targetHeight && sceneFbo) return;
  targetWidth = width;
  targetHeight = height;
  if (!sceneFbo) {
    glGenFramebuffers(1, &sceneFbo);
    glGenFramebuffers(1, &overlayFbo);
    glGenTextures(1, &colorTex);
    glGenTextures(1, &depthTex);
  }
  glBindTexture(GL_TEXTURE_2D, colorTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, depthTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTex, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, overlayFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GLRenderBackend::Impl::EnsureShadowMap() {
  int size = settings.shadowMapSize;
  if (size <= 0) return;
  size = std::clamp(size, 256, 8192);
  if (size == shadowSize && shadowFbo) return;
  shadowSize = size;
  if (!shadowFbo) {
    glGenFramebuffers(1, &shadowFbo);
    glGenTextures(1, &shadowTex);
  }
  glBindTexture(GL_TEXTURE_2D, shadowTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
  GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The node's world pose, turned and sprung as the wheel it sits on when it is
// part of a wheel, then moved to the pose between steps of the body it rides on
// when that body interpolates. Both come from the draw poses the simulation
// publishes on the wheel's and the body's nodes.
Mat4 GLRenderBackend::Impl::ModelMatrix(const MeshRenderer& r) {
  const SceneNode& n = r.node();
  Mat4 model = Mat4::TRS(n.position(), n.rotation(), n.lossyScale());

  const SceneNode* wheelNode = nullptr;
  const SceneNode* bodyNode = nullptr;
  for (const SceneNode* p = &n; p && !(wheelNode && bodyNode); p = p->parent()) {
    const NodeDrawPose* pose = p->drawPose();
    if (!pose) continue;
    if (!wheelNode && pose->wheel) wheelNode = p;
    if (!bodyNode && pose->body) bodyNode = p;
  }
  if (wheelNode) {
    const NodeDrawPose& w = *wheelNode->drawPose();
    const Quaternion q = wheelNode->rotation();
    const Vector3 position = wheelNode->TransformPoint(w.wheelCenter) - (q * Vector3::up()) * w.wheelDrop;
    const Quaternion rotation = q * Quaternion::Euler(w.wheelSpinDegrees, w.wheelSteerDegrees, 0.0f);
    model = Mat4::TRS(position, rotation, Vector3::one()) *
            Mat4::TRS(wheelNode->position(), q, Vector3::one()).Inverse() * model;
  }
  if (!bodyNode) return model;
  const NodeDrawPose& b = *bodyNode->drawPose();
  if (b.blend == NodeDrawPose::Blend::None) return model;
  const Vector3 stepPos = bodyNode->position();
  const Quaternion stepRot = bodyNode->rotation();
  Vector3 drawPos;
  Quaternion drawRot;
  const float alpha =
      std::clamp(static_cast<float>((Time::time() - b.stepTime) / b.stepLength), 0.0f, 1.0f);
  if (b.blend == NodeDrawPose::Blend::Extrapolate) {
    drawPos = b.stepPosition + b.velocity * (alpha * b.stepLength);
    const Vector3 w = b.angularVelocity * (alpha * b.stepLength);
    const float angle = w.magnitude();
    drawRot = angle < 1e-6f ? b.stepRotation : Quaternion::AngleAxis(angle * 57.2957795f, w / angle) * b.stepRotation;
  } else {
    drawPos = Vector3::LerpUnclamped(b.previousPosition, b.stepPosition, alpha);
    drawRot = Quaternion::Slerp(b.previousRotation, b.stepRotation, alpha);
  }
  if (stepPos == drawPos && stepRot == drawRot) return model;
  Mat4 toBody = Mat4::TRS(stepPos, stepRot, Vector3::one()).Inverse();
  return Mat4::TRS(drawPos, drawRot, Vector3::one()) * toBody * model;
}

void GLRenderBackend::Impl::ShadowPass(const Camera* mainCamera) {
  shadowsDrawn = false;
  if (settings.shadowMapSize <= 0 || !mainCamera) return;
  EnsureShadowMap();

  Vector3 travel = settings.sunDirection.normalized();
  if (travel == Vector3::zero()) travel = Vector3::down();
  const Quaternion lightRot =
      Quaternion::LookRotation(travel, std::fabs(travel.y) > 0.99f ? Vector3::forward() : Vector3::up());
  const Mat4 lightView = Mat4::View(Vector3::zero(), lightRot);

  const SceneNode& camNode = mainCamera->node();
  const float reach = std::min(settings.shadowDistance, mainCamera->farClipPlane);
  const Vector3 focus = camNode.position() + camNode.forward() * (reach * 0.45f);
  const float radius = reach * 0.6f;
  Vector3 c = lightView.TransformPoint(focus);
  // Snap to whole texels so the shadows do not crawl as the camera moves.
  const float texel = 2.0f * radius / static_cast<float>(shadowSize);
  c.x = std::floor(c.x / texel) * texel;
  c.y = std::floor(c.y / texel) * texel;
  const float depthReach = radius + 150.0f;
  const Mat4 ortho = Mat4::Orthographic(c.x - radius, c.x + radius, c.y - radius, c.y + radius,
                                        c.z - depthReach, c.z + radius + 50.0f);
  lightViewProj = ortho * lightView;

  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glViewport(0, 0, shadowSize, shadowSize);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 3.0f);
  depth.Use();
  depth.Set("uLightViewProj", lightViewProj);
  const GLint modelLoc = depth.Location("uModel");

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
    const gl::GlMesh* mesh = meshes.Get(r->mesh());
    if (!mesh) continue;
    const Mat4 model = ModelMatrix(*r);
    glUniformMatrix4fv(modelLoc, 1, GL_FALSE, model.m);
    glBindVertexArray(mesh->vao);
    glDrawElements(GL_TRIANGLES, mesh->triangles * 3, GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
    stats.triangles += mesh->triangles;
    ++casters;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  stats.shadowCasters = casters;
  shadowsDrawn = true;
}

void GLRenderBackend::Impl::DrawItems(std::vector<DrawItem>& items) {
  const gl::GlMesh* boundMesh = nullptr;
  const Material* boundMaterial = nullptr;
  for (const DrawItem& item : items) {
    if (item.material != boundMaterial) {
      const Material& m = *item.material;
      boundMaterial = item.material;
      glUniform4f(litU.color, m.color.r, m.color.g, m.color.b, m.color.a);
      glUniform3f(litU.emission, m.emissionColor.r, m.emissionColor.g, m.emissionColor.b);
      glUniform1i(litU.shading, static_cast<int>(ShadingOf(m)));
      glUniform1f(litU.specular, m.shader == ShaderKind::LaneMarking ? 0.05f : 0.25f);
      glActiveTexture(GL_TEXTURE0 + kUnitMain);
      glBindTexture(GL_TEXTURE_2D, textures.Get(m.mainTexture));
    }
    glUniformMatrix4fv(litU.model, 1, GL_FALSE, item.model.m);
    const Mat3 normal = Mat3::NormalMatrix(item.model);
    glUniformMatrix3fv(litU.normalMatrix, 1, GL_FALSE, normal.m);
    glUniform1i(litU.receiveShadows, item.receiveShadows ? 1 : 0);
    if (item.mesh != boundMesh) {
      glBindVertexArray(item.mesh->vao);
      boundMesh = item.mesh;
    }
    const gl::GlMesh::Range& range = item.mesh->submeshes[static_cast<size_t>(item.submesh)];
    glDrawElements(GL_TRIANGLES, range.count, GL_UNSIGNED_INT, reinterpret_cast<void*>(range.offsetBytes));
    ++stats.drawCalls;
    stats.triangles += range.count / 3;
  }
}

void GLRenderBackend::Impl::DrawView(const CameraView& view, bool first, const RenderFrame& frame, int width,
                                     int height) {
  Camera& cam = *view.camera;
  const SceneNode& camNode = cam.node();
  const Vector3 eye = camNode.position();
  const Quaternion camRot = camNode.rotation();
  const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
  const float nearPlane = std::max(cam.nearClipPlane, 0.01f);
  const float farPlane = std::max(cam.farClipPlane, nearPlane + 0.01f);
  const Mat4 viewMatrix = Mat4::View(eye, camRot);
  const Mat4 proj = Mat4::Perspective(cam.fieldOfView, aspect, nearPlane, farPlane);
  const Mat4 viewProj = proj * viewMatrix;

  const Vector3 zenith = ToVector(cam.clearColor);
  const Vector3 horizon = Mix(zenith, Vector3(0.86f, 0.89f, 0.93f), 0.55f);
  const Vector3 ground = Mix(horizon, Vector3(0.32f, 0.33f, 0.30f), 0.6f);
  const Vector3 sunLight = ToVector(settings.sunColor) * settings.sunIntensity;

  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
  glViewport(0, 0, width, height);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  if (first) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    sky.Use();
    sky.Set("uInvViewProj", viewProj.Inverse());
    sky.Set("uZenith", zenith);
    sky.Set("uHorizon", horizon);
    sky.Set("uGround", ground);
    sky.Set("uLightDir", toSun);
    sky.Set("uLightColor", sunLight);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
  }

  // Sort the visible renderers' submeshes into their queues.
  opaque.clear();
  markings.clear();
  blended.clear();
  for (MeshRenderer* r : view.renderers) {
    if (!r) continue;
    const gl::GlMesh* mesh = meshes.Get(r->mesh());
    if (!mesh) continue;
    const Mat4 model = ModelMatrix(*r);
    const Vector3 center = r->bounds().center;
    const float distance = Vector3::Distance(center, eye);
    const auto& mats = r->materials();
    for (size_t s = 0; s < mesh->submeshes.size(); ++s) {
      const Material* m = nullptr;
      if (!mats.empty()) m = mats[std::min(s, mats.size() - 1)].get();
      if (!m) m = &DefaultMaterial();
      DrawItem item{mesh, static_cast<int>(s), m, model, distance, r->receiveShadows};
      switch (QueueOf(*m)) {
        case Queue::Opaque:
          opaque.push_back(item);
          break;
        case Queue::Marking:
          markings.push_back(item);
          break;
        case Queue::Blended:
          blended.push_back(item);
          break;
      }
    }
  }
  std::stable_sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
    return a.material != b.material ? a.material < b.material : a.mesh < b.mesh;
  });
  std::stable_sort(blended.begin(), blended.end(),
                   [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });

  lit.Use();
  lit.Set("uViewProj", viewProj);
  lit.Set("uLightViewProj", lightViewProj);
  lit.Set("uLightDir", toSun);
  lit.Set("uLightColor", sunLight);
  lit.Set("uSkyAmbient", ToVector(settings.skyAmbient));
  lit.Set("uGroundAmbient", ToVector(settings.groundAmbient));
  lit.Set("uShadowStrength", shadowsDrawn ? std::clamp(settings.shadowStrength, 0.0f, 1.0f) : 0.0f);
  lit.Set("uCameraPos", eye);
  lit.Set("uFogColor", horizon);
  lit.Set("uFogRange", farPlane * std::clamp(settings.fogStartFraction, 0.0f, 1.0f), farPlane);
  lit.Set("uTime", static_cast<float>(std::fmod(Time::time(), 3600.0)));
  lit.Set("uMainTex", kUnitMain);
  lit.Set("uShadowMap", kUnitShadow);
  glActiveTexture(GL_TEXTURE0 + kUnitShadow);
  glBindTexture(GL_TEXTURE_2D, shadowsDrawn ? shadowTex : 0);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // clockwise seen from the front, in a left-handed world
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  DrawItems(opaque);

  // Lane markings lie on the road: pulled toward the eye, blended, no depth writes.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.0f, -4.0f);
  DrawItems(markings);
  glDisable(GL_POLYGON_OFFSET_FILL);
  DrawItems(blended);

  DrawParticles(cam, frame, viewProj);
  DrawDebug(frame, viewProj);

  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);

  // Flares read this view's depth; they draw through the colour-only target.
  glBindFramebuffer(GL_FRAMEBUFFER, overlayFbo);
  flare.Use();
  flare.Set("uNearFar", nearPlane, farPlane);
  DrawFlares(cam, viewProj, width, height);
}

void GLRenderBackend::Impl::DrawParticles(const Camera& camera, const RenderFrame& frame,
                                          const Mat4& viewProj) {
  particleData.clear();
  const Vector3 eye = camera.node().position();
  for (ParticleSystem* ps : frame.particleSystems) {
    if (!ps) continue;
    if ((camera.cullingMask & Layers::Bit(ps->owner().layer())) == 0) continue;
    billboards.clear();
    ps->GetBillboards(billboards);
    for (const ParticleBillboard& b : billboards) {
      if (b.size <= 0.0f || b.color.a <= 0.0f) continue;
      particleData.push_back({{b.position.x, b.position.y, b.position.z},
                              b.size,
                              {b.color.r, b.color.g, b.color.b, b.color.a},
                              AdditiveFor(b.color)});
    }
  }
  if (particleData.empty()) return;
  std::sort(particleData.begin(), particleData.end(),
            [&](const ParticleInstance& a, const ParticleInstance& b) {
              Vector3 pa(a.center[0], a.center[1], a.center[2]), pb(b.center[0], b.center[1], b.center[2]);
              return (pa - eye).sqrMagnitude() > (pb - eye).sqrMagnitude();
            });
  stats.particles += static_cast<int>(particleData.size());

  const Quaternion rot = camera.node().rotation();
  particle.Use();
  particle.Set("uViewProj", viewProj);
  particle.Set("uCamRight", rot * Vector3::right());
  particle.Set("uCamUp", rot * Vector3::up());
  particle.Set("uCameraPos", eye);
  const float farPlane = camera.farClipPlane;
  particle.Set("uFogRange", farPlane * settings.fogStartFraction, farPlane);
  particle.Set("uFogColor", Mix(ToVector(camera.clearColor), Vector3(0.86f, 0.89f, 0.93f), 0.55f));
  glBindVertexArray(particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particleData.size() * sizeof(ParticleInstance)),
               particleData.data(), GL_STREAM_DRAW);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(particleData.size()));
  ++stats.drawCalls;
  glEnable(GL_CULL_FACE);
}

void GLRenderBackend::Impl::UpdateFlareGlow() {
  const float dt = Time::deltaTime();
  std::unordered_map<const LensFlare*, float> next;
  for (LensFlare* f : RenderSystem::lensFlares()) {
    if (!f) continue;
    const bool live = f->isActiveAndEnabled() && !f->owner().destroying();
    const float target = live ? std::max(f->brightness, 0.0f) : 0.0f;
    auto it = flareGlow.find(f);
    float glow = it != flareGlow.end() ? it->second : target;
    const float step = std::max(f->fadeSpeed, 0.0f) * dt;
    glow = f->fadeSpeed <= 0.0f
               ? target
               : (glow < target ? std::min(glow + step, target) : std::max(glow - step, target));
    if (!live) glow = 0.0f;  // a hidden light bar goes dark at once
    next[f] = glow;
  }
  flareGlow.swap(next);
}

void GLRenderBackend::Impl::DrawFlares(const Camera& camera, const Mat4& viewProj, int width, int height) {
  flareData.clear();
  for (const auto& [f, glow] : flareGlow) {
    if (glow <= 0.001f) continue;
    if ((camera.cullingMask & Layers::Bit(f->owner().layer())) == 0) continue;
    const Vector3 p = f->node().position();
    const float size = settings.flareSize * std::sqrt(std::min(glow, 4.0f));
    flareData.push_back(
        {{p.x, p.y, p.z}, size, {f->color.r, f->color.g, f->color.b, std::min(glow * 1.6f, 1.5f)}});
  }
  if (flareData.empty()) return;
  stats.flares += static_cast<int>(flareData.size());
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  flare.Set("uViewProj", viewProj);
  flare.Set("uAspect", static_cast<float>(width) / static_cast<float>(std::max(height, 1)));
  flare.Set("uTexel", 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
  flare.Set("uSceneDepth", kUnitSceneDepth);
  glActiveTexture(GL_TEXTURE0 + kUnitSceneDepth);
  glBindTexture(GL_TEXTURE_2D, depthTex);
  glBindVertexArray(flareVao);
  glBindBuffer(GL_ARRAY_BUFFER, flareVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(flareData.size() * sizeof(FlareInstance)),
               flareData.data(), GL_STREAM_DRAW);
  // A round glow, then a horizontal streak through it.
  flare.Set("uStretch", 1.0f, 1.0f);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(flareData.size()));
  flare.Set("uStretch", 4.0f, 0.22f);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(flareData.size()));
  stats.drawCalls += 2;
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_BLEND);
}

void GLRenderBackend::Impl::DrawDebug(const RenderFrame& frame, const Mat4& viewProj) {
  if (!frame.debug || (frame.debug->lines.empty() && frame.debug->spheres.empty())) return;
  lineData.clear();
  auto push = [&](const Vector3& p, const Color& c) {
    lineData.push_back({{p.x, p.y, p.z}, {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}});
  };
  for (const DebugLine& l : frame.debug->lines) {
    push(l.from, l.color);
    push(l.to, l.color);
  }
  constexpr int kSegments = 24;
  for (const DebugSphere& s : frame.debug->spheres) {
    for (int axis = 0; axis < 3; ++axis)
      for (int i = 0; i < kSegments; ++i) {
        auto at = [&](int k) {
          const float a = 6.2831853f * static_cast<float>(k) / kSegments;
          const float u = std::cos(a) * s.radius, v = std::sin(a) * s.radius;
          Vector3 o = axis == 0 ? Vector3(u, v, 0) : (axis == 1 ? Vector3(u, 0, v) : Vector3(0, u, v));
          return s.center + o;
        };
        push(at(i), s.color);
        push(at(i + 1), s.color);
      }
  }
  line.Use();
  line.Set("uViewProj", viewProj);
  glBindVertexArray(lineVao);
  glBindBuffer(GL_ARRAY_BUFFER, lineVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lineData.size() * sizeof(LineVertex)),
               lineData.data(), GL_STREAM_DRAW);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lineData.size()));
  ++stats.drawCalls;
}

std::string GLRenderBackend::Impl::ReadBack(std::vector<uint8_t>& rgba, int& width, int& height) {
  if (!haveFrame || !overlayFbo) return "no frame has been drawn yet";
  width = targetWidth;
  height = targetHeight;
  std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, overlayFbo);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  rgba.resize(bottomUp.size());
  const size_t row = static_cast<size_t>(width) * 4u;
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = bottomUp.data() + static_cast<size_t>(height - 1 - y) * row;
    std::copy(src, src + row, rgba.data() + static_cast<size_t>(y) * row);
  }
  // The picture is the frame as shown: opaque.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return {};
}

// ---------------------------------------------------------------------------

GLRenderBackend::GLRenderBackend() : mImpl(std::make_unique<Impl>()) {}

GLRenderBackend::~GLRenderBackend() = default;

GLRenderBackendResult GLRenderBackend::Create(Window& window, const GLRenderSettings& settings) {
  GLRenderBackendResult result;
  std::unique_ptr<GLRenderBackend> backend(new GLRenderBackend());
  backend->mImpl->window = &window;
  backend->mImpl->settings = settings;
  std::string error;
  if (!backend->mImpl->Init(error)) {
    result.error = "Could not prepare the renderer: " + error;
    return result;
  }
  result.backend = std::move(backend);
  return result;
}

void GLRenderBackend::Draw(const RenderFrame& frame) {
  Impl& d = *mImpl;
  const auto started = std::chrono::steady_clock::now();
  d.stats = GLFrameStats{};
  const int width = std::max(d.window->drawableWidth(), 1);
  const int height = std::max(d.window->drawableHeight(), 1);
  d.EnsureTargets(width, height);

  // Cameras follow the window's shape (visibility uses it from the next pass on).
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  for (Camera* c : RenderSystem::cameras())
    if (c) c->aspect = aspect;

  Vector3 travel = d.settings.sunDirection.normalized();
  d.toSun = travel == Vector3::zero() ? Vector3::up() : -travel;
  d.UpdateFlareGlow();

  Camera* mainCamera = Camera::main();
  if (!mainCamera && !frame.views.empty()) mainCamera = frame.views.front().camera;
  d.ShadowPass(mainCamera);

  glBindFramebuffer(GL_FRAMEBUFFER, d.sceneFbo);
  glViewport(0, 0, width, height);
  if (frame.views.empty()) {
    glClearColor(0.05f, 0.06f, 0.08f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  bool first = true;
  d.labels.clear();
  for (const CameraView& view : frame.views) {
    if (!view.camera) continue;
    d.DrawView(view, first, frame, width, height);
    if (first && frame.debug && !frame.debug->texts.empty()) {
      const SceneNode& n = view.camera->node();
      const Mat4 viewProj =
          Mat4::Perspective(view.camera->fieldOfView, aspect, std::max(view.camera->nearClipPlane, 0.01f),
                            std::max(view.camera->farClipPlane, view.camera->nearClipPlane + 0.02f)) *
          Mat4::View(n.position(), n.rotation());
      for (const DebugText& t : frame.debug->texts) {
        const Vector3 local = Mat4::View(n.position(), n.rotation()).TransformPoint(t.position);
        if (local.z <= view.camera->nearClipPlane) continue;
        const Vector3 ndc = viewProj.TransformPoint(t.position);
        d.labels.push_back({(ndc.x * 0.5f + 0.5f) * static_cast<float>(width),
                            (0.5f - ndc.y * 0.5f) * static_cast<float>(height), t.text, t.color});
      }
    }
    first = false;
  }

  // The interface over the scene.
  glBindFramebuffer(GL_FRAMEBUFFER, d.overlayFbo);
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
  glActiveTexture(GL_TEXTURE0);
  for (const Overlay& overlay : d.overlays) overlay(width, height);

  ++d.frames;
  d.haveFrame = true;
  if (!d.shotPath.empty() && d.frames >= d.shotFrame) {
    std::string path = std::move(d.shotPath);
    d.shotPath.clear();
    std::string error;
    if (SaveScreenshot(path, &error))
      Log::Info("Saved screenshot " + path);
    else
      Log::Error("Could not save screenshot " + path + ": " + error);
    if (d.shotQuit && Runtime::Exists()) Runtime::Get().RequestQuit();
  }

  glBindFramebuffer(GL_READ_FRAMEBUFFER, d.overlayFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  d.window->Swap();

  if (d.frames % kCollectEvery == 0) {
    d.meshes.Collect();
    d.textures.Collect();
  }
  d.stats.cpuMilliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

void GLRenderBackend::AddOverlay(Overlay overlay) {
  if (overlay) mImpl->overlays.push_back(std::move(overlay));
}

bool GLRenderBackend::SaveScreenshot(const std::string& path, std::string* error) {
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  std::string fault = mImpl->ReadBack(rgba, width, height);
  if (fault.empty()) fault = gl::PngWriter::WriteRgba(path, width, height, rgba);
  if (error) *error = fault;
  return fault.empty();
}

bool GLRenderBackend::ReadFrame(std::vector<uint8_t>& rgba, int& width, int& height, std::string* error) {
  std::string fault = mImpl->ReadBack(rgba, width, height);
  if (error) *error = fault;
  return fault.empty();
}

void GLRenderBackend::RequestScreenshot(std::string path, long long frames, bool quitAfter) {
  mImpl->shotPath = std::move(path);
  mImpl->shotFrame = std::max(frames, 1LL);
  mImpl->shotQuit = quitAfter;
}

bool GLRenderBackend::screenshotPending() const {
  return !mImpl->shotPath.empty();
}

uint32_t GLRenderBackend::TextureHandle(const std::shared_ptr<Texture2D>& texture) {
  return mImpl->textures.Get(texture);
}

const std::vector<GLScreenLabel>& GLRenderBackend::debugLabels() const {
  return mImpl->labels;
}
GLRenderSettings& GLRenderBackend::settings() {
  return mImpl->settings;
}
const GLFrameStats& GLRenderBackend::lastFrameStats() const {
  return mImpl->stats;
}
long long GLRenderBackend::framesDrawn() const {
  return mImpl->frames;
}

}  // namespace pc
