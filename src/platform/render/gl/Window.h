#pragma once

#include <memory>
#include <string>

namespace pc {

// How the game's desktop window opens.
struct WindowSettings {
  std::string title = "Patrol City";
  int width = 1280;  // [Units: px] [Limit: >= 1]
  int height = 720;  // [Units: px] [Limit: >= 1]
  bool vsync = true;
  bool resizable = true;
  bool fullscreen = false;
  // Never shown on screen (tests and screenshots still draw and read it back).
  bool hidden = false;
  // Multisample count for the window's own buffer; 0 for none.
  int msaaSamples = 0;
};

class Window;

struct WindowResult {
  std::unique_ptr<Window> window;  // null on failure
  std::string error;
  explicit operator bool() const { return window != nullptr; }
};

// The SDL window with its OpenGL 3.3 core context, current on the thread that
// created it (the main thread). One exists at a time; destroying it closes the
// window and shuts SDL's video down.
class Window {
 public:
  // Opens the window and makes its context current; on failure the error says
  // what SDL or the driver refused. Never throws.
  static WindowResult Create(const WindowSettings& settings = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Size of the drawable area in pixels (differs from the window size on high-dpi screens).
  int drawableWidth() const;
  int drawableHeight() const;
  // Size in window coordinates, the space mouse positions are reported in.
  int windowWidth() const;
  int windowHeight() const;
  // [Units: dots per inch] of the display the window is on; 0 when unknown.
  float dpi() const;
  void SetTitle(const std::string& title);
  // Whether the screen may blank or lock while the game runs.
  void SetScreenSaverEnabled(bool enabled);

  // Shows the frame that was drawn.
  void Swap();

  // The driver's version and renderer strings, for the start-up log line.
  std::string DescribeContext() const;

  // SDL_Window* and SDL_GLContext, for the other SDL glue (ImGui, input).
  void* nativeWindow() const { return mWindow; }
  void* glContext() const { return mContext; }

 private:
  Window() = default;
  void* mWindow = nullptr;
  void* mContext = nullptr;
};

}  // namespace pc
