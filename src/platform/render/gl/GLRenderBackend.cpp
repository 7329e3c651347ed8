/*
 * Renders a frame into an off-screen colour and depth pair, then copies the colour to the window.
 * Draw is the main path: it sizes the targets, works out the sun direction, shadow map and roofs,
 * calls DrawView per camera, runs the overlays, takes a due screenshot, then blits and swaps.
 * DrawView splits the visible submeshes into queues and hands them to DrawItems, opaque ones first
 * so that their depth hides what comes later. Impl holds the GL objects, settings and statistics
 * these steps share, and Init must succeed before drawing starts.
 */
#include "platform/render/gl/GLRenderBackend.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/Render.h"
#include "platform/render/gl/ShaderSources.h"
#include "platform/render/gl/Window.h"
#include "platform/render/gl/internal/GlBillboards.h"
#include "platform/render/gl/internal/GlDrawPose.h"
#include "platform/render/gl/internal/GlMatrix.h"
#include "platform/render/gl/internal/GlMeshCache.h"
#include "platform/render/gl/internal/GlProgram.h"
#include "platform/render/gl/internal/GlShadowPass.h"
#include "platform/render/gl/internal/GlTextureCache.h"
#include "platform/render/gl/internal/PngWriter.h"

namespace pc {

using gl::Mat3;
using gl::Mat4;

namespace {

// Texture units the lit program reads.
constexpr int kUnitMain = 0;
// Must differ from kUnitMain: the two samplers have different types, and GL refuses a draw in
// which both point at one unit.
constexpr int kUnitShadow = 1;

// GPU copies of meshes and textures nobody holds are freed this often. [Units: frames]
constexpr long long kCollectEvery = 300;

Vector3 ToVector(const Color& c) {
  return {c.r, c.g, c.b};
}
// t is not clamped: 0 gives a, 1 gives b, and values outside that range run past the ends.
Vector3 Mix(const Vector3& a, const Vector3& b, float t) {
  return a + (b - a) * t;
}

// The numbers go to the shader as uShading, and the lit fragment shader compares against 1, 2 and
// 3 directly, so both sides must change together.
enum class Shading { Lit = 0, Unlit = 1, Water = 2, Charred = 3 };

// Where in the frame a surface is drawn.
enum class Queue { Opaque, Marking, Blended };

// One submesh to draw. The pointers are borrowed from the mesh cache and the renderer's materials,
// so an item is good for the view being drawn; DrawView empties and refills the lists each time.
struct DrawItem {
  const gl::GlMesh* mesh = nullptr;
  int submesh = 0;
  const Material* material = nullptr;
  Mat4 model;
  float distance = 0.0f;  // to the eye, for back-to-front order
  bool receiveShadows = true;
};

// Matches the attribute setup in Init: 12 bytes of position, then 4 bytes of colour, 16 bytes per
// vertex. A change of layout here needs the same change there.
struct LineVertex {
  float position[3];
  uint8_t color[4];
};

uint8_t ToByte(float v) {
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// Searching backwards from position 0 can match at the very start alone, so the rest of the string
// is not scanned.
bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// The shader kind decides before the alpha does: a lane marking with alpha 0.5 stays in the
// marking queue, and water is blended even at alpha 1.
Queue QueueOf(const Material& m) {
  switch (m.shader) {
    case ShaderKind::LaneMarking:
      return Queue::Marking;
    case ShaderKind::Transparent:
    case ShaderKind::Water:
      return Queue::Blended;
    default:
      // The small margin keeps an alpha that is 1 but for rounding in the opaque queue, where it
      // still writes depth.
      return m.color.a < 0.999f ? Queue::Blended : Queue::Opaque;
  }
}

// The kind is tested before the name, so an unlit or water material called "Burnt..." keeps its
// own shading. Lane markings and transparent materials fall through to Lit.
Shading ShadingOf(const Material& m) {
  if (m.shader == ShaderKind::Unlit) return Shading::Unlit;
  if (m.shader == ShaderKind::Water) return Shading::Water;
  if (StartsWith(m.name, "Burnt") || StartsWith(m.name, "burnt")) return Shading::Charred;
  return Shading::Lit;
}

// One shared instance, built on first use. Its fixed address lets the sort and the binding check
// in DrawItems treat all surfaces without a material as one group.
Material& DefaultMaterial() {
  static Material m("Default", Color(0.75f, 0.75f, 0.75f, 1.0f));
  return m;
}

}  // namespace

struct GLRenderBackend::Impl {
  Window* window = nullptr;
  GLRenderSettings settings;

  gl::GlProgram lit, sky, line;
  gl::GlShadowPass shadow;
  gl::GlBillboards billboards;
  gl::GlMeshCache meshes;
  gl::GlTextureCache textures;

  // Looked up once in Init because DrawItems writes these per item or per material change; the
  // per-view uniforms are set by name in DrawView.
  struct LitUniforms {
    GLint model, normalMatrix, color, emission, shading, receiveShadows, specular;
  } litU{};

  // The scene is drawn off screen: colour plus a depth texture the flares read.
  // `overlayFbo` shares the colour texture without the depth, so flares and the
  // interface draw while the depth texture is being sampled.
  GLuint sceneFbo = 0, overlayFbo = 0, colorTex = 0, depthTex = 0;
  // Size of the current textures, in pixels. ReadBack relies on it, so it must change together
  // with them.
  int targetWidth = 0, targetHeight = 0;

  // Core profile GL refuses to draw without a vertex array bound, even when the shader reads no
  // attributes, as the sky's does.
  GLuint emptyVao = 0;
  GLuint lineVao = 0, lineVbo = 0;

  std::vector<Overlay> overlays;
  // Doubles as the pending flag: an empty path means no screenshot is waiting.
  std::string shotPath;
  // Compared with the running total in `frames`, so it is an absolute frame number, not a count
  // from the time of the request.
  long long shotFrame = 0;
  bool shotQuit = false;

  long long frames = 0;
  GLFrameStats stats;
  // Set in Draw once the overlays have run and before a due screenshot is taken, so that ReadBack
  // accepts the frame in progress.
  bool haveFrame = false;

  // Kept as members so their storage is reused from view to view instead of being allocated again.
  std::vector<DrawItem> opaque, markings, blended;
  std::vector<LineVertex> lineData;
  std::vector<GLScreenLabel> labels;

  // Roofs nearest the main camera, as the lit program reads them.
  struct Shelter {
    Bounds box;
    float distance;
  };
  std::vector<Shelter> shelters;
  // Flat arrays of four floats per roof, in the order of `shelters`, ready to upload as vec4
  // arrays.
  std::vector<float> shelterMin, shelterMax;
  void GatherShelters(const Camera* mainCamera);

  // Per-frame light.
  Vector3 toSun;

  ~Impl();
  bool Init(std::string& error);
  void EnsureTargets(int width, int height);
  void DrawView(const CameraView& view, bool first, const RenderFrame& frame, int width, int height);
  void DrawItems(std::vector<DrawItem>& items);
  void DrawDebug(const RenderFrame& frame, const Mat4& viewProj);
  std::string ReadBack(std::vector<uint8_t>& rgba, int& width, int& height);
};

// GL ignores the name 0 when deleting, so this also works after an Init that stopped halfway. The
// GL context must still be current, here and for the members destroyed after this body.
GLRenderBackend::Impl::~Impl() {
  GLuint fbos[] = {sceneFbo, overlayFbo};
  glDeleteFramebuffers(2, fbos);
  GLuint texs[] = {colorTex, depthTex};
  glDeleteTextures(2, texs);
  GLuint vaos[] = {emptyVao, lineVao};
  glDeleteVertexArrays(2, vaos);
  glDeleteBuffers(1, &lineVbo);
}

// Builds the helper passes and the three programs, then the vertex arrays. It stops at the first
// failure with the reason in `error`; objects already made are left to the destructor.
bool GLRenderBackend::Impl::Init(std::string& error) {
  struct Build {
    gl::GlProgram* program;
    ShaderProgramKind kind;
  };
  const Build builds[] = {
      {&lit, ShaderProgramKind::Lit}, {&sky, ShaderProgramKind::Sky}, {&line, ShaderProgramKind::Line}};
  if (!shadow.Init(error) || !billboards.Init(error)) return false;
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

  glGenVertexArrays(1, &lineVao);
  glGenBuffers(1, &lineVbo);
  glBindVertexArray(lineVao);
  // The buffer has to be bound before glVertexAttribPointer, which records the current array
  // buffer in the vertex array.
  glBindBuffer(GL_ARRAY_BUFFER, lineVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                        reinterpret_cast<void*>(offsetof(LineVertex, position)));
  // Location 3 is where the line vertex shader declares its colour; 1 and 2 stay unused.
  glEnableVertexAttribArray(3);
  // GL_TRUE scales the bytes back to 0..1, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(LineVertex),
                        reinterpret_cast<void*>(offsetof(LineVertex, color)));
  glBindVertexArray(0);

  // Returns an error GL has recorded and not yet reported, so a failure in an earlier call can
  // also surface here.
  GLenum status = glGetError();
  if (status != GL_NO_ERROR) {
    error = "the driver reported error " + std::to_string(status) + " while preparing the renderer";
    return false;
  }
  return true;
}

// Makes the off-screen targets match the given size. The names are generated once; a resize gives
// the same textures new storage, and their old contents are lost.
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
  // The default minifying filter expects mipmaps, and without them the texture would be incomplete
  // and could not be sampled.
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

// Submits the items in the given order with the depth, blend and cull state the caller has set;
// the lit program must already be in use. Material and mesh are bound again only when they differ
// from the previous item's, so sorted lists cost fewer state changes.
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
      // DrawView leaves the shadow unit active. Without this switch the bind below would replace
      // the shadow map with the material's picture.
      glActiveTexture(GL_TEXTURE0 + kUnitMain);
      glBindTexture(GL_TEXTURE_2D, textures.Get(m.mainTexture));
    }
    glUniformMatrix4fv(litU.model, 1, GL_FALSE, item.model.m);
    // Normals need their own matrix: under uneven scaling the model matrix would tilt them off the
    // surface.
    const Mat3 normal = Mat3::NormalMatrix(item.model);
    glUniformMatrix3fv(litU.normalMatrix, 1, GL_FALSE, normal.m);
    glUniform1i(litU.receiveShadows, item.receiveShadows ? 1 : 0);
    if (item.mesh != boundMesh) {
      glBindVertexArray(item.mesh->vao);
      boundMesh = item.mesh;
    }
    const gl::GlMesh::Range& range = item.mesh->submeshes[static_cast<size_t>(item.submesh)];
    // With an element buffer bound through the vertex array, the pointer argument is a byte offset
    // into that buffer.
    glDrawElements(GL_TRIANGLES, range.count, GL_UNSIGNED_INT, reinterpret_cast<void*>(range.offsetBytes));
    ++stats.drawCalls;
    stats.triangles += range.count / 3;
  }
}

// Draws one camera's picture over what earlier views left. Depth is cleared per view, while colour
// is replaced only by the first view's sky, so later cameras layer on top.
void GLRenderBackend::Impl::DrawView(const CameraView& view, bool first, const RenderFrame& frame, int width,
                                     int height) {
  Camera& cam = *view.camera;
  const SceneNode& camNode = cam.node();
  const Vector3 eye = camNode.position();
  const Quaternion camRot = camNode.rotation();
  const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
  // Near stays above zero and far stays beyond it, or the projection would divide by zero. Near 0
  // and far 0 become 0.01 and 0.02.
  const float nearPlane = std::max(cam.nearClipPlane, 0.01f);
  const float farPlane = std::max(cam.farClipPlane, nearPlane + 0.01f);
  const Mat4 viewMatrix = Mat4::View(eye, camRot);
  const Mat4 proj = Mat4::Perspective(cam.fieldOfView, aspect, nearPlane, farPlane);
  const Mat4 viewProj = proj * viewMatrix;

  const Vector3 zenith = ToVector(cam.clearColor);
  // The background is derived from the clear colour. A zenith channel of 0.30 gives a red horizon
  // of 0.30 + 0.56 * 0.55 = 0.608, and a ground of 0.608 - 0.288 * 0.6 = 0.435. The horizon is
  // also the fog colour below, so distant meshes fade into the sky.
  const Vector3 horizon = Mix(zenith, Vector3(0.86f, 0.89f, 0.93f), 0.55f);
  const Vector3 ground = Mix(horizon, Vector3(0.32f, 0.33f, 0.30f), 0.6f);
  const Vector3 sunLight = ToVector(settings.sunColor) * settings.sunIntensity;

  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
  glViewport(0, 0, width, height);
  // glClear obeys the depth mask; with writes off the old depth would survive.
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  if (first) {
    // Turning the depth test off also stops depth writes, so the sky leaves the cleared depth in
    // place for the meshes.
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
    sky.Set("uEye", eye);
    sky.Set("uFogRange", farPlane * std::clamp(settings.fogStartFraction, 0.0f, 1.0f), farPlane);
    sky.Set("uSeaLevel", settings.horizonGroundLevel);
    glBindVertexArray(emptyVao);
    // Three vertices made from their index, (-1,-1), (3,-1) and (-1,3), form one triangle that
    // covers the whole screen.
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
    const Mat4 model = gl::DrawnModelMatrix(*r);
    const Vector3 center = r->bounds().center;
    // Measured to the centre of the renderer's bounds, so all its submeshes share one distance and
    // the stable sort keeps their order.
    const float distance = Vector3::Distance(center, eye);
    const auto& mats = r->materials();
    for (size_t s = 0; s < mesh->submeshes.size(); ++s) {
      const Material* m = nullptr;
      // With fewer materials than submeshes the last one repeats: two materials on four submeshes
      // are used as 0, 1, 1, 1.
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
  // Groups equal materials, then equal meshes, to save bindings in DrawItems. Order does not
  // matter for the picture here, since the depth test settles what is in front.
  std::stable_sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
    return a.material != b.material ? a.material < b.material : a.mesh < b.mesh;
  });
  // Farthest first, because blending mixes with what is already there and these surfaces write no
  // depth to sort it out.
  std::stable_sort(blended.begin(), blended.end(),
                   [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });

  lit.Use();
  lit.Set("uViewProj", viewProj);
  lit.Set("uLightViewProj", shadow.lightViewProj());
  lit.Set("uLightDir", toSun);
  lit.Set("uLightColor", sunLight);
  lit.Set("uSkyAmbient", ToVector(settings.skyAmbient));
  lit.Set("uGroundAmbient", ToVector(settings.groundAmbient));
  // Strength 0 makes the shader return full light before it samples the map, which covers frames
  // in which no shadow map was drawn.
  lit.Set("uShadowStrength", shadow.drawn() ? std::clamp(settings.shadowStrength, 0.0f, 1.0f) : 0.0f);
  // The shader divides by a fifth of this reach, so it must not be zero.
  lit.Set("uShadowReach", std::max(shadow.reach(), 1.0f));
  lit.Set("uCameraPos", eye);
  lit.Set("uFogColor", horizon);
  lit.Set("uFogRange", farPlane * std::clamp(settings.fogStartFraction, 0.0f, 1.0f), farPlane);
  // Wrapped while still a double: a large float would lose the fine steps the waves need. Second
  // 3605 is sent as 5.
  lit.Set("uTime", static_cast<float>(std::fmod(Time::time(), 3600.0)));
  lit.Set("uMainTex", kUnitMain);
  lit.Set("uShelterCount", static_cast<int>(shelters.size()));
  if (!shelters.empty()) {
    lit.SetArray4("uShelterMin", shelterMin.data(), static_cast<int>(shelters.size()));
    lit.SetArray4("uShelterMax", shelterMax.data(), static_cast<int>(shelters.size()));
    lit.Set("uLampColor", ToVector(settings.lampColor));
  }
  lit.Set("uShadowMap", kUnitShadow);
  glActiveTexture(GL_TEXTURE0 + kUnitShadow);
  glBindTexture(GL_TEXTURE_2D, shadow.drawn() ? shadow.texture() : 0);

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
  // LEQUAL lets a marking at exactly the road's depth pass the test.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.0f, -4.0f);
  DrawItems(markings);
  // Off again before the blended queue, which would otherwise be pulled toward the eye as well.
  glDisable(GL_POLYGON_OFFSET_FILL);
  DrawItems(blended);

  billboards.DrawParticles(cam, frame, viewProj, settings, stats);
  DrawDebug(frame, viewProj);

  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);

  // Flares read this view's depth; they draw through the colour-only target.
  glBindFramebuffer(GL_FRAMEBUFFER, overlayFbo);
  // Near and far must be the values the projection used, since the flare shader turns stored depth
  // back into distance with them.
  billboards.DrawFlares(cam, viewProj, width, height, nearPlane, farPlane, depthTex, settings, stats);
}

// Turns all debug shapes into pairs of points and draws them with one GL_LINES call. A sphere
// becomes three circles, one per coordinate plane: 3 * 24 * 2 = 144 vertices.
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
        // Point k of 24 on the circle. For axis 0, k = 6 is a quarter turn and lands at (0,
        // radius, 0) from the centre, up to rounding.
        auto at = [&](int k) {
          const float a = 6.2831853f * static_cast<float>(k) / kSegments;
          const float u = std::cos(a) * s.radius, v = std::sin(a) * s.radius;
          Vector3 o = axis == 0 ? Vector3(u, v, 0) : (axis == 1 ? Vector3(u, 0, v) : Vector3(0, u, v));
          return s.center + o;
        };
        push(at(i), s.color);
        // The last segment ends at k = 24, a full turn, which closes the circle.
        push(at(i + 1), s.color);
      }
  }
  line.Use();
  line.Set("uViewProj", viewProj);
  glBindVertexArray(lineVao);
  glBindBuffer(GL_ARRAY_BUFFER, lineVbo);
  // Respecifying the whole buffer lets the driver hand out new storage rather than wait for a draw
  // still reading the old one.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lineData.size() * sizeof(LineVertex)),
               lineData.data(), GL_STREAM_DRAW);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lineData.size()));
  ++stats.drawCalls;
}

// Picks the roofs nearest the main camera. It walks all renderers rather than a view's visible
// ones, because a roof outside the picture still shades what is in it. A renderer counts by its
// first material alone.
void GLRenderBackend::Impl::GatherShelters(const Camera* mainCamera) {
  // Must match the array sizes and the loop limit in the lit fragment shader.
  constexpr size_t kMaxShelters = 4;  // as many as the lit program takes
  shelters.clear();
  const Vector3 eye = mainCamera ? mainCamera->node().position() : Vector3::zero();
  for (MeshRenderer* r : RenderSystem::renderers()) {
    if (!r || !r->isActiveAndEnabled()) continue;
    const auto& mats = r->materials();
    if (mats.empty() || !mats.front() || !mats.front()->shelter) continue;
    const Bounds b = r->bounds();
    // Distance to the nearest point of the box, so it is 0 for a roof whose box holds the camera,
    // and that roof is kept first.
    shelters.push_back({b, Vector3::Distance(b.ClosestPoint(eye), eye)});
  }
  if (shelters.size() > kMaxShelters) {
    std::partial_sort(shelters.begin(), shelters.begin() + kMaxShelters, shelters.end(),
                      [](const Shelter& a, const Shelter& b) { return a.distance < b.distance; });
    shelters.resize(kMaxShelters);
  }
  shelterMin.clear();
  shelterMax.clear();
  for (const Shelter& s : shelters) {
    Vector3 lo = s.box.min(), hi = s.box.max();
    // The roof's rim rests on its walls: their outer faces stand in daylight.
    const float rim = settings.shelterRim;
    // The shader repeats this comparison on the trimmed box. Trimming the shorter side, or x when
    // both are equal, keeps its answer the same.
    if (hi.x - lo.x > hi.z - lo.z) {
      lo.z += rim;
      hi.z -= rim;
    } else {
      lo.x += rim;
      hi.x -= rim;
    }
    // Down to the road below, up to the roof's underside; the long side's lamp spacing in w.
    shelterMin.insert(shelterMin.end(), {lo.x, lo.y - settings.shelterDepth, lo.z, settings.lampSpacing});
    // The top is the underside of the roof's box. A roof whose box starts at y = 6, with a depth
    // of 12, shelters from -6 to 6.
    shelterMax.insert(shelterMax.end(), {hi.x, lo.y, hi.z, 0.0f});
  }
}

// Copies the off-screen colour to memory. An empty string means success; on failure the outputs
// stay untouched.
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
  // GL returns the bottom row first. In a picture 3 rows high, output row 0 comes from source row
  // 2.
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

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
GLRenderBackend::~GLRenderBackend() = default;

// Keeps a pointer to the window but a copy of the settings; later changes go through settings().
GLRenderBackendResult GLRenderBackend::Create(Window& window, const GLRenderSettings& settings) {
  GLRenderBackendResult result;
  // Uses new directly because the constructor is private and make_unique could not reach it.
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
  // A window with no drawable area still gets a 1 by 1 target, which keeps the aspect division
  // valid.
  const int width = std::max(d.window->drawableWidth(), 1);
  const int height = std::max(d.window->drawableHeight(), 1);
  d.EnsureTargets(width, height);

  // Cameras follow the window's shape (visibility uses it from the next pass on).
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  for (Camera* c : RenderSystem::cameras())
    if (c) c->aspect = aspect;

  Vector3 travel = d.settings.sunDirection.normalized();
  // Light vectors in the shaders point toward the sun, opposite to its travel. A direction that
  // normalises to zero falls back to straight up.
  d.toSun = travel == Vector3::zero() ? Vector3::up() : -travel;
  d.billboards.UpdateFlareGlow();

  Camera* mainCamera = Camera::main();
  if (!mainCamera && !frame.views.empty()) mainCamera = frame.views.front().camera;
  // Must run before the views, because their lit surfaces read this frame's map, matrix and reach.
  d.shadow.Draw(d.settings, mainCamera, d.meshes, d.stats);
  d.GatherShelters(mainCamera);

  glBindFramebuffer(GL_FRAMEBUFFER, d.sceneFbo);
  glViewport(0, 0, width, height);
  // Without a view there is no sky to cover the old picture, so the colour is cleared here.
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
        // The perspective division would mirror a point behind the eye into the picture, so such
        // texts are dropped.
        if (local.z <= view.camera->nearClipPlane) continue;
        const Vector3 ndc = viewProj.TransformPoint(t.position);
        // Maps -1..1 to pixels with y turned over: in a 1280 by 720 window, (0, 0) lands at (640,
        // 360), and y = 1 lands at row 0.
        d.labels.push_back({(ndc.x * 0.5f + 0.5f) * static_cast<float>(width),
                            (0.5f - ndc.y * 0.5f) * static_cast<float>(height), t.text, t.color});
      }
    }
    // Reached only after a view was drawn, so an entry without a camera does not use up the sky
    // pass.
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
    // The path is taken out before saving, so a failed save is reported once and not tried again
    // next frame.
    std::string path = std::move(d.shotPath);
    d.shotPath.clear();
    std::string error;
    if (SaveScreenshot(path, &error))
      Log::Info("Saved screenshot " + path);
    else
      Log::Error("Could not save screenshot " + path + ": " + error);
    // Asks to quit after a failed save too.
    if (d.shotQuit && Runtime::Exists()) Runtime::Get().RequestQuit();
  }

  // Bound again because a screenshot leaves the window's framebuffer as the read source.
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

// An empty function is dropped here, as calling it in Draw would throw.
void GLRenderBackend::AddOverlay(Overlay overlay) {
  if (overlay) mImpl->overlays.push_back(std::move(overlay));
}

// Reads the picture back, then writes it. `error`, when given, is overwritten on success as well,
// with an empty string.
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

// A new request replaces a waiting one. Frame numbers below 1 become 1, and a number already
// passed is due at the next Draw.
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

// The reference stays valid, but the next Draw empties and refills the list.
const std::vector<GLScreenLabel>& GLRenderBackend::debugLabels() const {
  return mImpl->labels;
}
// Changes take effect with the next Draw, or in the steps still to come when made from an overlay.
GLRenderSettings& GLRenderBackend::settings() {
  return mImpl->settings;
}
// Draw resets these at its start and fills in the time last, so an overlay reading them sees this
// frame's counts so far and a time of 0.
const GLFrameStats& GLRenderBackend::lastFrameStats() const {
  return mImpl->stats;
}
long long GLRenderBackend::framesDrawn() const {
  return mImpl->frames;
}

}  // namespace pc
