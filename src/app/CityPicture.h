#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/Color.h"

namespace pc {

// A picture drawn in software, RGBA8 with rows from the top: filled polygons,
// thick lines, discs and rings in pixel coordinates (x right, y down), opaque
// or blended by the colour's alpha. For the drive report's map of the city.
class CityPicture {
 public:
  struct Point {
    float x = 0.0f;
    float y = 0.0f;
  };

  CityPicture(int width, int height, Color32 background);

  int width() const { return mWidth; }
  int height() const { return mHeight; }
  const std::vector<uint8_t>& pixels() const { return mPixels; }
  Color32 At(int x, int y) const;

  // Even-odd fill, so any simple outline (convex or not) fills as drawn.
  void FillPolygon(const std::vector<Point>& outline, Color32 colour);
  // A line with round ends, `width` pixels across.
  void Line(Point from, Point to, float width, Color32 colour);
  void Disc(Point centre, float radius, Color32 colour);
  void Ring(Point centre, float radius, float thickness, Color32 colour);
  // Text in a built-in 5 x 7 capital font, `size` pixels a font dot, from the
  // top-left corner; letters are drawn as capitals, unknown characters as
  // spaces. Returns the width drawn. [Units: px]
  float Text(Point topLeft, const std::string& text, float size, Color32 colour);
  static float TextWidth(const std::string& text, float size);

  // Writes the picture as a PNG, all or nothing; an empty string on success,
  // otherwise why not.
  std::string WritePng(const std::string& path) const;

 private:
  void Blend(int x, int y, Color32 colour);

  int mWidth;
  int mHeight;
  std::vector<uint8_t> mPixels;
};

}  // namespace pc
