#pragma once

#include "platform/core/Runtime.h"

namespace pc {

// The interface's part in the frame. At the start of the frame, after the input
// poll, the front end that shows the interface (the desktop window with its
// canvas; none headless) turns pointer and shortcut input into presses; at a
// scene change it forgets that scene's widgets. Registered at start-up
// (AddEngineSystems); the desktop shell plugs its front end in. Main thread only.
class UISystem : public EngineSystem {
 public:
  // The device side of the interface.
  class FrontEnd {
   public:
    virtual ~FrontEnd() = default;
    // Start of the frame, after the InputSystem polled.
    virtual void OnStartOfFrame() = 0;
    // Before the objects of a scene that goes away are destroyed.
    virtual void OnSceneUnloading() = 0;
  };

  UISystem();
  ~UISystem() override;

  // The system installed last, or nullptr.
  static UISystem* Current();

  // Null unplugs it; a plugged front end must stay alive until it is unplugged.
  void SetFrontEnd(FrontEnd* frontEnd) { mFrontEnd = frontEnd; }
  FrontEnd* frontEnd() const { return mFrontEnd; }

  void OnStartOfFrame() override;
  void OnSceneUnloading(Scene& scene) override;

 private:
  FrontEnd* mFrontEnd = nullptr;
};

}  // namespace pc
