#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/Vector3.h"
#include "platform/render/Color.h"
#include "platform/render/RenderBackend.h"

namespace pc {

class Texture2D;
class Window;

// The look of the city that no scene object carries: the sun, the ambient
// light, shadows and fog.
struct GLRenderSettings {
  // The way the sunlight travels (pointing down into the city); normalised on use.
  Vector3 sunDirection{-0.32f, -0.77f, 0.55f};
  Color sunColor{1.0f, 0.95f, 0.86f};
  float sunIntensity = 0.95f;
  // Light from above and from the ground, blended by how a surface faces.
  Color skyAmbient{0.56f, 0.61f, 0.70f};
  Color groundAmbient{0.36f, 0.34f, 0.31f};
  // [Units: texels] 0 switches shadows off. [Limit: 0 or 256..8192]
  int shadowMapSize = 2048;
  // [Units: m] shadows are drawn this far in front of the main camera.
  float shadowDistance = 90.0f;
  // [Limit: 0..1] how dark a full shadow is.
  float shadowStrength = 0.75f;
  // Fog starts at this fraction of the far clip plane and is complete at it. [Limit: 0..1]
  float fogStartFraction = 0.4f;
  // Flare glow height as a fraction of the window height at brightness 1.
  float flareSize = 0.16f;
  // [Units: m] glows farther than this from the eye shrink and dim with the distance,
  // down to `flareMinScale` of their size and brightness. [Limit: flareMinScale 0..1]
  float flareFullSizeDistance = 9.0f;
  float flareMinScale = 0.2f;
  // Under a sheltering roof: how far down its shade reaches [Units: m], the lamps'
  // light and their spacing along the roof's long side [Units: m].
  float shelterDepth = 12.0f;
  float shelterRim = 0.95f;  // [Units: m] of a roof's short side that rests on its walls
  Color lampColor{1.0f, 0.78f, 0.5f};
  float lampSpacing = 10.0f;
  // [Units: m] height of the far land and sea the sky draws under the horizon.
  float horizonGroundLevel = 0.0f;
};

// What the last frame cost, for the log and soak runs.
struct GLFrameStats {
  int drawCalls = 0;
  int triangles = 0;
  int shadowCasters = 0;
  int particles = 0;
  int flares = 0;
  double cpuMilliseconds = 0.0;  // [Units: ms] time spent in Draw, GPU waits included
};

// A debug text placed in the world, where it lands in the last frame.
struct GLScreenLabel {
  float x = 0.0f;  // [Units: px] from the left
  float y = 0.0f;  // [Units: px] from the top
  std::string text;
  Color color;
};

class GLRenderBackend;

struct GLRenderBackendResult {
  std::unique_ptr<GLRenderBackend> backend;  // null on failure
  std::string error;
  explicit operator bool() const { return backend != nullptr; }
};

// Draws the frames of the RenderSystem into the game window with OpenGL 3.3
// core: shadow map from the sun, sky, opaque meshes, lane markings, water and
// other see-through surfaces back to front, particle billboards, light-bar
// flares (hidden by what stands in front of them), then the overlays (the
// interface), an optional screenshot, and the swap.
//
// Nodes carrying a draw pose (NodeDrawPose, published by the physics) are
// drawn at it with everything below them: bodies with interpolation switched
// on between their last two steps, and the models on a WheelCollider's object
// or below it at the wheel's pose (suspension travel, steer angle and spin), so
// a car's wheel models need no code to turn and steer; game code that also
// turns them would turn them twice. A material whose name begins with "Burnt" is
// drawn charred. Camera aspects follow the window. Main thread only; the
// window must outlive the backend (destroy the runtime first).
class GLRenderBackend : public RenderBackend {
 public:
  // Compiles the shaders and prepares the buffers; the error names what the
  // driver refused. Never throws.
  static GLRenderBackendResult Create(Window& window, const GLRenderSettings& settings = {});
  ~GLRenderBackend() override;

  void Draw(const RenderFrame& frame) override;

  // Drawn over the scene every frame, in the order added, with the GL state
  // left for 2D drawing. Arguments: the drawable size in pixels.
  using Overlay = std::function<void(int width, int height)>;
  void AddOverlay(Overlay overlay);

  // Writes the last drawn frame (interface included) to a PNG file; false
  // with the reason in `error` when that fails. Also works before the swap of
  // a frame has happened on a hidden window.
  bool SaveScreenshot(const std::string& path, std::string* error = nullptr);
  // The last drawn frame as RGBA8, rows from the top; false before the first frame.
  bool ReadFrame(std::vector<uint8_t>& rgba, int& width, int& height, std::string* error = nullptr);
  // Saves a screenshot once `frames` frames have been drawn (1 = the first
  // frame), logs "Saved screenshot <path>" (or the failure), and asks the
  // runtime to quit afterwards when `quitAfter` is set.
  void RequestScreenshot(std::string path, long long frames, bool quitAfter = false);
  bool screenshotPending() const;

  // The GL texture name for a picture (uploading it when new or changed), for
  // the interface's images. 0 is never returned: null draws as white.
  uint32_t TextureHandle(const std::shared_ptr<Texture2D>& texture);

  // DebugDraw's texts of the last frame, seen by its first camera, for the
  // interface to write over the scene.
  const std::vector<GLScreenLabel>& debugLabels() const;

  GLRenderSettings& settings();
  const GLFrameStats& lastFrameStats() const;
  long long framesDrawn() const;

 private:
  GLRenderBackend();
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

}  // namespace pc
