/*
 * Opens a hidden window with the desktop devices and checks that the runtime's render and input
 * systems use them, then closes it and checks that the runtime carries on without them. Everything
 * hangs on the shell's lifetime: opening plugs the devices in, destroying the shell takes them out
 * again.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "RequireGl.h"
#include "platform/audio/AudioSystem.h"
#include "platform/desktop/DesktopShell.h"
#include "platform/input/InputSystem.h"
#include "platform/input/sdl/SdlInputBackend.h"
#include "platform/os/Screen.h"
#include "platform/render/HeadlessRenderBackend.h"
#include "platform/render/RenderSystem.h"

namespace pc {
namespace {

TEST(DesktopShell, PlugsTheWindowsDevicesIntoTheRuntimeAndHandsTheHeadlessOnesBackWhenClosed) {
  test::HeadlessRuntime rt;
  DesktopSettings settings;
  settings.window.hidden = true;
  settings.window.width = 320;
  settings.window.height = 180;
  settings.window.vsync = false;
  settings.sound = false;
  DesktopShellResult opened = DesktopShell::Open(rt.runtime, settings);
  if (!opened) PC_NO_GL_WINDOW("no OpenGL 3.3 window on this machine: " << opened.error);
  DesktopShell& shell = *opened.shell;

  EXPECT_EQ(&RenderSystem::Ensure().backend(), &shell.renderer());
  ASSERT_NE(InputSystem::Current(), nullptr);
  EXPECT_NE(dynamic_cast<SdlInputBackend*>(InputSystem::Current()->backend()), nullptr);
  ASSERT_NE(AudioSystem::Current(), nullptr);
  EXPECT_EQ(shell.sound(), nullptr) << "asked to stay silent";

  rt.Frames(2);
  EXPECT_EQ(shell.renderer().framesDrawn(), 2);
  EXPECT_EQ(Screen::width(), shell.window().drawableWidth());
  EXPECT_EQ(Screen::height(), shell.window().drawableHeight());

  // The shell reference dangles from here on, so the remaining checks go through the systems.
  opened.shell.reset();
  EXPECT_NE(dynamic_cast<HeadlessRenderBackend*>(&RenderSystem::Ensure().backend()), nullptr);
  EXPECT_EQ(InputSystem::Current()->backend(), nullptr);
  rt.Frames(2);  // the runtime goes on headless
  // Two frames with the window and two without: the count belongs to the RenderSystem and survives
  // the change of backend.
  EXPECT_EQ(RenderSystem::Ensure().passCount(), 4);
}

}  // namespace
}  // namespace pc
