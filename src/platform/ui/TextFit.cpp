#include "platform/ui/TextFit.h"

#include <algorithm>

namespace pc {

namespace {

// The text's own lines, each broken between words to fit `width` at `size`.
std::vector<std::string_view> Lines(std::string_view text, float size, float width,
                                    const TextMeasure& measure) {
  std::vector<std::string_view> lines;
  size_t from = 0;
  while (true) {
    const size_t nl = std::min(text.find('\n', from), text.size());
    std::string_view paragraph = text.substr(from, nl - from);
    // Words are added to the line while the line still fits.
    size_t start = 0;
    while (start < paragraph.size() && paragraph[start] == ' ') ++start;
    if (start >= paragraph.size()) lines.push_back(paragraph.substr(start));
    while (start < paragraph.size()) {
      size_t end = paragraph.find(' ', start);
      if (end == std::string_view::npos) end = paragraph.size();
      size_t lineEnd = end;
      while (lineEnd < paragraph.size()) {
        size_t next = paragraph.find(' ', lineEnd + 1);
        if (next == std::string_view::npos) next = paragraph.size();
        if (measure(paragraph.substr(start, next - start), size) > width) break;
        lineEnd = next;
      }
      lines.push_back(paragraph.substr(start, lineEnd - start));
      start = lineEnd;
      while (start < paragraph.size() && paragraph[start] == ' ') ++start;
    }
    if (nl >= text.size()) break;
    from = nl + 1;
  }
  return lines;
}

}  // namespace

FittedText FitText(std::string_view text, float size, float width, float height, const TextMeasure& measure,
                   float minSize) {
  FittedText fitted;
  fitted.size = std::max(size, minSize);
  if (width <= 0.0f || height <= 0.0f) {
    fitted.lines = Lines(text, fitted.size, 1e30f, measure);
    return fitted;
  }
  // The widest word decides the largest size at which no word must break.
  float widest = 0.0f;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(" \n", start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) widest = std::max(widest, measure(text.substr(start, end - start), fitted.size));
    start = end + 1;
  }
  if (widest > width) fitted.size = std::max(minSize, fitted.size * width / widest);
  // Then smaller until the lines fit the height as well.
  for (int tries = 0; tries < 24; ++tries) {
    fitted.lines = Lines(text, fitted.size, width, measure);
    const float tall = fitted.size * static_cast<float>(fitted.lines.size());
    if (tall <= height * 1.001f || fitted.size <= minSize) break;
    fitted.size = std::max(minSize, fitted.size * std::max(0.5f, std::min(0.95f, height / tall)));
  }
  return fitted;
}

}  // namespace pc
