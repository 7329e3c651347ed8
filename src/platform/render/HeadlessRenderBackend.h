#pragma once

#include "platform/render/RenderBackend.h"

namespace pc {

// Draws nothing; keeps a few figures of the last frame for tests and soak runs.
class HeadlessRenderBackend : public RenderBackend {
 public:
  void Draw(const RenderFrame& frame) override;

  long long framesDrawn() const { return mFrames; }
  int lastViewCount() const { return mLastViews; }
  int lastRendererCount() const { return mLastRenderers; }  // summed over the views

 private:
  long long mFrames = 0;
  int mLastViews = 0;
  int mLastRenderers = 0;
};

}  // namespace pc
