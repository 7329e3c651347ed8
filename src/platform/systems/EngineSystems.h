#pragma once

namespace pc {

class Runtime;

// Registers the engine's systems with a fresh runtime, once, before its first
// frame and before any scene is built: InputSystem, AudioSystem, UISystem,
// PhysicsWorld, AnimationSystem, RenderSystem, OsSystem. Within each frame phase the systems run
// in this order (see EngineSystems.cpp for why). The app, the tests' headless
// runtime, the benchmarks and the tools all start this way.
void AddEngineSystems(Runtime& runtime);

}  // namespace pc
