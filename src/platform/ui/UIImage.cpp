#include "platform/ui/UIImage.h"

namespace pc {

void UIImage::SetFillAmount(float amount) {
  // Written so that NaN falls through to 0.
  mFillAmount = amount >= 1.0f ? 1.0f : (amount > 0.0f ? amount : 0.0f);
}

}  // namespace pc
