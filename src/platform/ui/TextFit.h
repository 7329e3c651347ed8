#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace pc {

// A text laid out in a box: its size and its lines (views into the text).
struct FittedText {
  float size = 0.0f;
  std::vector<std::string_view> lines;
};

// Lays `text` out in a box of `width` × `height` at `size` or smaller: the text's
// own line breaks, then breaks between words where a line is too wide. A word is
// never broken: the size shrinks until the widest word fits the width, and until
// the lines fit the height (a line is `size` high), but never below `minSize`.
// `measure(piece, size)` is the width of a piece of text at a size.
using TextMeasure = std::function<float(std::string_view, float)>;
FittedText FitText(std::string_view text, float size, float width, float height, const TextMeasure& measure,
                   float minSize = 4.0f);

}  // namespace pc
