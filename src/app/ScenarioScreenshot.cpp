#include "app/ScenarioScreenshot.h"

#include "platform/core/Engine.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/gl/GLRenderBackend.h"
#include "platform/render/gl/Window.h"
#include "platform/ui/imgui/ImGuiCanvas.h"

namespace pc {

namespace {

// Hands one render pass to the window's renderer, which stays ours: the render
// system owns only this for the length of the pass.
class LentBackend : public RenderBackend {
 public:
  explicit LentBackend(GLRenderBackend& target) : mTarget(target) {}
  void Draw(const RenderFrame& frame) override { mTarget.Draw(frame); }

 private:
  GLRenderBackend& mTarget;
};

}  // namespace

ScenarioScreenshot::ScenarioScreenshot(int width, int height) : mWidth(width), mHeight(height) {}

ScenarioScreenshot::~ScenarioScreenshot() {
  // The interface draws through the renderer, and both need the window's context.
  mCanvas.reset();
  mRenderer.reset();
  mWindow.reset();
}

std::string ScenarioScreenshot::Open() {
  if (mRenderer) return {};
  // A window that could not be had once is not asked for again.
  if (!mOpenError.empty()) return mOpenError;
  WindowSettings ws;
  ws.width = mWidth;
  ws.height = mHeight;
  ws.hidden = true;
  ws.vsync = false;
  ws.resizable = false;
  WindowResult window = Window::Create(ws);
  if (!window) return mOpenError = "no OpenGL 3.3 context for screenshots: " + window.error;
  GLRenderBackendResult renderer = GLRenderBackend::Create(*window.window);
  if (!renderer) return mOpenError = "no OpenGL 3.3 renderer for screenshots: " + renderer.error;
  mWindow = std::move(window.window);
  mRenderer = std::move(renderer.backend);
  mCanvas = std::make_unique<ImGuiCanvas>(*mWindow, *mRenderer);
  if (!mCanvas->ok()) Log::Warning("Interface: " + mCanvas->error());
  Log::Info("Screenshots drawn in a hidden window, " + mWindow->DescribeContext());
  return {};
}

std::string ScenarioScreenshot::Save(const std::string& path) {
  if (std::string error = Open(); !error.empty()) return error;
  RenderSystem& render = RenderSystem::Ensure();
  render.SetBackend(std::make_unique<LentBackend>(*mRenderer));
  render.OnRender();
  render.SetBackend(nullptr);  // headless again
  std::string error;
  if (!mRenderer->SaveScreenshot(path, &error)) return "could not save screenshot " + path + ": " + error;
  Log::Info("Saved screenshot " + path);
  return {};
}

}  // namespace pc
