#pragma once

#include "platform/core/Runtime.h"
#include "platform/core/Scene.h"

namespace pc {

// The operating-system facilities (Screen, Application) have no work in the frame;
// installing this system gives a runtime a fresh set of them: default screen and
// sleep timeout, an empty address record, no quit request, no opener. It is
// registered at start-up (AddEngineSystems), before the app sets its opener
// (Application::SetUrlOpener); tests install a fresh one in its place
// (runtime.AddSystem<OsSystem>()) so nothing carries over from an earlier test.
class OsSystem : public EngineSystem {
 public:
  OsSystem();
  ~OsSystem() override;
};

}  // namespace pc
