#pragma once

#include <memory>
#include <string>

namespace pc {

class GLRenderBackend;
class ImGuiCanvas;
class Window;

// Pictures of a headless run's frames: on the first one it opens a hidden window
// with an OpenGL 3.3 context (off screen where there is no display) and the
// game's renderer and interface. Each picture draws the current state of the
// scene as the last frame left it, without running a frame, and writes it as a
// PNG; the run goes on headless. Main thread; destroy it before the runtime.
class ScenarioScreenshot {
 public:
  ScenarioScreenshot(int width, int height);
  ~ScenarioScreenshot();
  ScenarioScreenshot(const ScenarioScreenshot&) = delete;
  ScenarioScreenshot& operator=(const ScenarioScreenshot&) = delete;

  // Draws and saves; returns an empty string on success, otherwise one line
  // saying why (no OpenGL 3.3 context, a file that could not be written).
  std::string Save(const std::string& path);

 private:
  std::string Open();

  int mWidth;
  int mHeight;
  std::string mOpenError;
  std::unique_ptr<Window> mWindow;
  std::unique_ptr<GLRenderBackend> mRenderer;
  std::unique_ptr<ImGuiCanvas> mCanvas;
};

}  // namespace pc
