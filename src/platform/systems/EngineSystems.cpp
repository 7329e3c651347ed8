#include "platform/systems/EngineSystems.h"

#include "platform/anim/AnimationSystem.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/UISystem.h"

namespace pc {

void AddEngineSystems(Runtime& runtime) {
  // Start of the frame: input is polled first, so everything reads this frame's keys.
  runtime.AddSystem<InputSystem>();
  // Start of the frame: the playing voices move on by the real time that passed,
  // before anything this frame starts a sound. Render: the frame's mix goes out
  // ahead of the drawing.
  runtime.AddSystem<AudioSystem>();
  // Start of the frame, after input: the window's front end (canvas pointer and
  // shortcut keys); its presses may start sounds, heard from this frame on.
  runtime.AddSystem<UISystem>();
  // Each fixed step, after FixedUpdate: the world steps and raises its contacts.
  runtime.AddSystem<PhysicsWorld>();
  // Late frame: the figures take their pose; render, ahead of the drawing: their IK is solved.
  runtime.AddSystem<AnimationSystem>();
  // Render: visibility events, then drawing.
  runtime.AddSystem<RenderSystem>();
  // No frame work: a fresh Screen and Application for this runtime.
  runtime.AddSystem<OsSystem>();
}

}  // namespace pc
