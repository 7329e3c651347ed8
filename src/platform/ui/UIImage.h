#pragma once

#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/render/Color.h"
#include "platform/render/Texture2D.h"

namespace pc {

enum class ImageType { Simple, Filled };

// How a Filled image hides the part beyond its fill amount.
enum class FillMethod { Horizontal, Vertical, Radial360 };

// An image: a named sprite of the game's art, or a picture in memory (a downloaded
// banner), tinted by `color`. A Filled image shows only `fillAmount` of itself, as
// the fuel gauges do.
class UIImage : public Component {
 public:
  // Name of the sprite in the game's art; empty when a texture or nothing is shown.
  std::string sprite;
  // A picture in memory; shown instead of the sprite when set.
  std::shared_ptr<Texture2D> texture;
  // Multiplies the picture; alpha 0 makes the image invisible while it stays active.
  Color color = Color::white();
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  // Horizontal: 0 fills from the left, 1 from the right. Vertical: 0 from the bottom,
  // 1 from the top. Radial360: 0 starts at the bottom, 1 right, 2 top, 3 left.
  int fillOrigin = 0;
  bool fillClockwise = true;
  // Keep the picture's width-to-height ratio inside the widget's box.
  bool preserveAspect = false;

  // [Limit: 0..1] 1 shows the whole image.
  float fillAmount() const { return mFillAmount; }
  // Clamped to 0..1; NaN reads as 0.
  void SetFillAmount(float amount);

 private:
  float mFillAmount = 1.0f;
};

}  // namespace pc
