/*
 * Only counts what each frame holds; a renderer listed in two views counts twice.
 */
#include "platform/render/HeadlessRenderBackend.h"

namespace pc {

void HeadlessRenderBackend::Draw(const RenderFrame& frame) {
  ++mFrames;
  mLastViews = static_cast<int>(frame.views.size());
  mLastRenderers = 0;
  for (const CameraView& view : frame.views) mLastRenderers += static_cast<int>(view.renderers.size());
}

}  // namespace pc
