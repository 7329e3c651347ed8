/*
 * Opens an SDL window with an OpenGL 3.3 core context and hands it out as an owned object. Create
 * builds in a fixed order, video system, window, context, version check, and each failure path
 * undoes the finished steps in reverse before returning the error text. The remaining methods pass
 * the stored handles back to SDL or ask the current context, and the destructor tears everything
 * down.
 */
#include "platform/render/gl/Window.h"

#include <SDL.h>
#include <epoxy/gl.h>

namespace pc {

namespace {
SDL_Window* AsSdl(void* w) {
  return static_cast<SDL_Window*>(w);
}
}  // namespace

WindowResult Window::Create(const WindowSettings& settings) {
  WindowResult result;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    result.error = std::string("Could not start the video system: ") + SDL_GetError();
    return result;
  }
  // SDL reads these attributes while it creates the window and the context, so they have to be set
  // before both; changing them later has no effect on an existing window.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, settings.msaaSamples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, settings.msaaSamples > 0 ? settings.msaaSamples : 0);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (settings.hidden) flags |= SDL_WINDOW_HIDDEN;
  // A zero or negative side falls back on its own: a request for 0 by 900 opens 1280 by 900.
  int width = settings.width > 0 ? settings.width : 1280;
  int height = settings.height > 0 ? settings.height : 720;
  SDL_Window* window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!window) {
    result.error = std::string("Could not open the window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return result;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    result.error = std::string("Could not create an OpenGL 3.3 core context: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return result;
  }
  SDL_GL_MakeCurrent(window, context);
  // Epoxy can only ask a current context for its version, hence the call above. It packs the
  // version as major times ten plus minor, so 3.3 reads 33 and a 3.1 driver yields "3.1" through
  // the division and remainder.
  if (epoxy_gl_version() < 33) {
    result.error = "The driver offers OpenGL " + std::to_string(epoxy_gl_version() / 10) + "." +
                   std::to_string(epoxy_gl_version() % 10) + ", the game needs 3.3";
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return result;
  }
  // Late swap tearing where the driver has it, plain vsync otherwise.
  if (settings.vsync) {
    // SDL returns non-zero when the driver refuses interval -1, and only then is interval 1
    // requested.
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  } else {
    SDL_GL_SetSwapInterval(0);
  }

  // The constructor is private, so std::make_unique could not reach it. The object is made only
  // after all checks have passed.
  result.window.reset(new Window());
  result.window->mWindow = window;
  result.window->mContext = context;
  return result;
}

Window::~Window() {
  // The context goes before its window, and the video system last, because both belong to it.
  if (mContext) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(mContext));
  if (mWindow) SDL_DestroyWindow(AsSdl(mWindow));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int Window::drawableWidth() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(AsSdl(mWindow), &w, &h);
  return w;
}

int Window::drawableHeight() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(AsSdl(mWindow), &w, &h);
  return h;
}

int Window::windowWidth() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(AsSdl(mWindow), &w, &h);
  return w;
}

int Window::windowHeight() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(AsSdl(mWindow), &w, &h);
  return h;
}

float Window::dpi() const {
  float diagonal = 0.0f;
  int display = SDL_GetWindowDisplayIndex(AsSdl(mWindow));
  // A negative index means SDL could not tell the display; that and a failed query both give 0.
  if (display < 0 || SDL_GetDisplayDPI(display, &diagonal, nullptr, nullptr) != 0) return 0.0f;
  return diagonal;
}

void Window::SetScreenSaverEnabled(bool enabled) {
  if (enabled)
    SDL_EnableScreenSaver();
  else
    SDL_DisableScreenSaver();
}

void Window::SetTitle(const std::string& title) {
  SDL_SetWindowTitle(AsSdl(mWindow), title.c_str());
}

void Window::Swap() {
  SDL_GL_SwapWindow(AsSdl(mWindow));
}

std::string Window::DescribeContext() const {
  auto str = [](GLenum name) {
    // Needs a current context; a null string from the driver becomes "?" since std::string cannot
    // be built from null.
    const GLubyte* s = glGetString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  return "OpenGL " + str(GL_VERSION) + " on " + str(GL_RENDERER) + " (GLSL " +
         str(GL_SHADING_LANGUAGE_VERSION) + ")";
}

}  // namespace pc
