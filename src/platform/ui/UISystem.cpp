/*
 * Passes frame starts and scene unloads to the plugged front end, if there is one.
 */
#include "platform/ui/UISystem.h"

namespace pc {

namespace {
UISystem* gCurrent = nullptr;
}  // namespace

UISystem::UISystem() {
  gCurrent = this;
}

UISystem::~UISystem() {
  // A system created later keeps its place as the current one.
  if (gCurrent == this) gCurrent = nullptr;
}

UISystem* UISystem::Current() {
  return gCurrent;
}

void UISystem::OnStartOfFrame() {
  if (mFrontEnd) mFrontEnd->OnStartOfFrame();
}

void UISystem::OnSceneUnloading(Scene& scene) {
  (void)scene;
  if (mFrontEnd) mFrontEnd->OnSceneUnloading();
}

}  // namespace pc
