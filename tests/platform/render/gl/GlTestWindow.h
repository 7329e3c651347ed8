#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessRuntime.h"
#include "RequireGl.h"
#include "platform/render/Render.h"
#include "platform/render/gl/GLRenderBackend.h"
#include "platform/render/gl/Window.h"

namespace pc::test {

// A hidden window with the GL renderer plugged into a fresh runtime. Tests that
// use it skip when the machine offers no OpenGL 3.3 window (no display, no driver),
// and fail instead where PC_REQUIRE_GL is set.
class GlTestWindow : public ::testing::Test {
 protected:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;

  void SetUp() override { Open({}); }
  void TearDown() override {
    rt.reset();
    window.reset();
  }

  // Opens again with other renderer settings.
  void Open(const GLRenderSettings& settings) {
    rt.reset();
    window.reset();
    WindowSettings ws;
    ws.width = kWidth;
    ws.height = kHeight;
    ws.hidden = true;
    ws.vsync = false;
    ws.resizable = false;
    WindowResult w = Window::Create(ws);
    if (!w) PC_NO_GL_WINDOW("no OpenGL 3.3 window on this machine: " << w.error);
    window = std::move(w.window);
    rt = std::make_unique<HeadlessRuntime>();
    GLRenderBackendResult b = GLRenderBackend::Create(*window, settings);
    ASSERT_TRUE(b) << b.error;
    backend = b.backend.get();
    RenderSystem::Ensure().SetBackend(std::move(b.backend));
  }

  // Runs frames, then reads the last one back.
  void Frames(int n, float dt = HeadlessRuntime::kDt) {
    rt->Frames(n, dt);
    std::string error;
    ASSERT_TRUE(backend->ReadFrame(pixels, width, height, &error)) << error;
  }

  // RGBA of a pixel, x from the left and y from the top, as fractions of the frame.
  Color32 At(float fx, float fy) const {
    int x = std::min(width - 1, std::max(0, static_cast<int>(fx * static_cast<float>(width))));
    int y = std::min(height - 1, std::max(0, static_cast<int>(fy * static_cast<float>(height))));
    const uint8_t* p =
        pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4u;
    return {p[0], p[1], p[2], p[3]};
  }
  static int Brightness(const Color32& c) { return c.r + c.g + c.b; }

  // A camera at `eye` looking at `target`.
  Camera& AddCamera(Scene& s, Vector3 eye, Vector3 target, Color clear = Color(0.2f, 0.4f, 0.8f)) {
    SceneObject& o = s.CreateObject("Camera");
    o.SetTag("MainCamera");
    o.node().SetPositionAndRotation(eye, Quaternion::LookRotation(target - eye));
    Camera& c = o.AddComponent<Camera>();
    c.clearColor = clear;
    return c;
  }
  SceneObject& AddBox(Scene& s, const std::string& name, Vector3 position, Vector3 size, Color color,
                      ShaderKind kind = ShaderKind::Lit) {
    SceneObject& o = s.CreateObject(name);
    o.node().SetPosition(position);
    o.AddComponent<MeshRenderer>(MeshBuilder::Box(size), std::make_shared<Material>(name, color, kind));
    return o;
  }

  std::unique_ptr<Window> window;  // outlives the runtime, whose renderer draws into it
  std::unique_ptr<HeadlessRuntime> rt;
  GLRenderBackend* backend = nullptr;
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
};

}  // namespace pc::test
