#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/TextFit.h"

namespace pc {
namespace {

// Every character half as wide as the size: "Camera" at 40 is 120 wide.
float Mono(std::string_view piece, float size) {
  return static_cast<float>(piece.size()) * size * 0.5f;
}

TEST(TextFitTest, WordsAreNeverBrokenAndTheTextShrinksToFit) {
  struct Case {
    const char* text;
    float size, width, height;
    float wantSize;  // at most
    std::vector<std::string> wantLines;
  };
  const Case cases[] = {
      // Fits as it is.
      {"Reset", 40, 200, 60, 40, {"Reset"}},
      // One word too wide for the button: smaller, not "Camer" + "a".
      {"Camera", 40, 90, 60, 30, {"Camera"}},
      {"Simulator", 36, 100, 90, 22.3f, {"Simulator"}},
      // Two words wrap between them while they fit the height.
      {"2x Fuel", 36, 80, 80, 36, {"2x", "Fuel"}},
      // Too many lines for the height: smaller until they fit.
      {"Best height so far", 40, 120, 50, 40, {}},
      // The text's own breaks stay.
      {"HAND\nBRAKE", 20, 200, 100, 20, {"HAND", "BRAKE"}},
  };
  for (const Case& c : cases) {
    FittedText fitted = FitText(c.text, c.size, c.width, c.height, Mono);
    SCOPED_TRACE(c.text);
    EXPECT_LE(fitted.size, c.wantSize + 1e-3f);
    for (std::string_view line : fitted.lines) {
      EXPECT_LE(Mono(line, fitted.size), c.width + 1e-3f) << line;
      // Every line is made of whole words of the text.
      EXPECT_NE(line.front(), ' ');
    }
    EXPECT_LE(fitted.size * static_cast<float>(fitted.lines.size()), c.height * 1.01f);
    if (!c.wantLines.empty()) {
      std::vector<std::string> lines(fitted.lines.begin(), fitted.lines.end());
      EXPECT_EQ(lines, c.wantLines);
    }
    std::string joined;
    for (std::string_view line : fitted.lines) joined += std::string(line) + " ";
    for (const char* word : {"Camera", "Simulator", "Fuel", "height", "BRAKE"}) {
      if (std::string(c.text).find(word) != std::string::npos) {
        EXPECT_NE(joined.find(word), std::string::npos);
      }
    }
  }
}

TEST(TextFitTest, NoRoomKeepsTheSmallestSize) {
  FittedText fitted = FitText("Simulator", 40, 2, 2, Mono, 6.0f);
  EXPECT_FLOAT_EQ(fitted.size, 6.0f);
  ASSERT_EQ(fitted.lines.size(), 1u);
  EXPECT_EQ(fitted.lines[0], "Simulator");
  EXPECT_TRUE(FitText("", 40, 100, 50, Mono).lines.size() <= 1u);
}

}  // namespace
}  // namespace pc
