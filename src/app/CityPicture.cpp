/*
 * Draws flat shapes and text into an RGBA byte buffer in memory and encodes that buffer as a PNG.
 * Polygon fill, line and ring clip their own pixel range to the picture, test pixel centres, and
 * hand the covered pixels to one blending routine. A disc is a line of zero length and text is a
 * run of small squares, so both share that clipping and blending. A later shape covers an earlier
 * one, so callers draw from back to front.
 */
#include "app/CityPicture.h"

#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/files/Files.h"

namespace pc {

namespace {

// Rows of 5 dots, the leftmost in bit 4.
struct Glyph {
  char c;
  uint8_t rows[7];
};
// The order of entries is free, since GlyphOf searches from the front. There are no small letters
// because case is folded before the search. A new entry needs all seven rows, top row first.
constexpr Glyph kFont[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {30, 17, 17, 17, 17, 17, 30}},
    {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'J', {7, 2, 2, 2, 2, 18, 12}},
    {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}},
    {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'U', {17, 17, 17, 17, 17, 17, 14}}, {'V', {17, 17, 17, 17, 17, 10, 4}},
    {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},
    {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {31, 2, 4, 2, 1, 17, 14}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},
    {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {'.', {0, 0, 0, 0, 0, 12, 12}},      {',', {0, 0, 0, 0, 12, 4, 8}},
    {'-', {0, 0, 0, 31, 0, 0, 0}},       {'/', {1, 2, 2, 4, 8, 8, 16}},
    {':', {0, 12, 12, 0, 12, 12, 0}},    {'$', {4, 15, 20, 14, 5, 30, 4}},
    {'%', {24, 25, 2, 4, 8, 19, 3}},     {'(', {2, 4, 8, 8, 8, 4, 2}},
    {')', {8, 4, 2, 2, 2, 4, 8}},
};

// Returns null for a character without an entry, the space included; Text then leaves a gap of one
// character.
const Glyph* GlyphOf(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;
}

}  // namespace

// Sizes below 1 become 1, so the buffer has at least one pixel. The buffer's size is computed from
// mWidth and mHeight, which relies on the header declaring them before mPixels: members are
// initialised in that order.
CityPicture::CityPicture(int width, int height, Color32 background)
    : mWidth(std::max(width, 1)),
      mHeight(std::max(height, 1)),
      mPixels(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * 4u) {
  for (size_t i = 0; i < mPixels.size(); i += 4) {
    mPixels[i] = background.r;
    mPixels[i + 1] = background.g;
    mPixels[i + 2] = background.b;
    // The background's own alpha is ignored. Blend leaves this byte alone too, so the picture
    // stays opaque throughout.
    mPixels[i + 3] = 255;
  }
}

// Outside the picture the result is a default Color32, not the background.
Color32 CityPicture::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return {};
  const uint8_t* p =
      mPixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)) * 4u;
  return {p[0], p[1], p[2], p[3]};
}

void CityPicture::Blend(int x, int y, Color32 colour) {
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return;
  uint8_t* p =
      mPixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)) * 4u;
  // Source-over in whole numbers, rounded down. A channel of 20 with alpha 215 over 160 gives (20
  // * 215 + 160 * 40) / 255 = 41. Alpha 255 replaces the old value and alpha 0 keeps it.
  const int a = colour.a;
  p[0] = static_cast<uint8_t>((colour.r * a + p[0] * (255 - a)) / 255);
  p[1] = static_cast<uint8_t>((colour.g * a + p[1] * (255 - a)) / 255);
  p[2] = static_cast<uint8_t>((colour.b * a + p[2] * (255 - a)) / 255);
}

// Works row by row: collects the x positions where the outline crosses the row's centre line,
// sorts them, and fills between the first and second, the third and fourth, and so on.
void CityPicture::FillPolygon(const std::vector<Point>& outline, Color32 colour) {
  if (outline.size() < 3) return;
  float top = outline[0].y, bottom = outline[0].y;
  for (const Point& p : outline) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  const int first = std::max(0, static_cast<int>(std::floor(top)));
  const int last = std::min(mHeight - 1, static_cast<int>(std::ceil(bottom)));
  std::vector<float> crossings;
  for (int y = first; y <= last; ++y) {
    // Sampled through the pixel's centre.
    const float sy = static_cast<float>(y) + 0.5f;
    crossings.clear();
    for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
      const Point& a = outline[i];
      const Point& b = outline[j];
      // An edge counts when its ends lie on different sides of the sample line. Using `<=` for
      // both ends puts a corner lying exactly on the line on one side, so the two edges meeting
      // there are paired correctly. Level edges drop out here, which keeps the division below from
      // dividing by zero.
      if ((a.y <= sy) == (b.y <= sy)) continue;
      crossings.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
      // A pixel is filled when its centre lies between the crossings. From 2.0 to 5.0 gives
      // ceil(1.5) = 2 to floor(4.5) = 4, three pixels, and a neighbour starting at 5.0 begins with
      // pixel 5.
      const int from = std::max(0, static_cast<int>(std::ceil(crossings[k] - 0.5f)));
      const int to = std::min(mWidth - 1, static_cast<int>(std::floor(crossings[k + 1] - 0.5f)));
      for (int x = from; x <= to; ++x) Blend(x, y, colour);
    }
  }
}

void CityPicture::Line(Point from, Point to, float width, Color32 colour) {
  // At least half a pixel: centres are 1 apart, so a thinner level or upright line could slip
  // between them and vanish.
  const float r = std::max(width * 0.5f, 0.5f);
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min(from.x, to.x) - r)));
  const int x1 = std::min(mWidth - 1, static_cast<int>(std::ceil(std::max(from.x, to.x) + r)));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min(from.y, to.y) - r)));
  const int y1 = std::min(mHeight - 1, static_cast<int>(std::ceil(std::max(from.y, to.y) + r)));
  const float dx = to.x - from.x, dy = to.y - from.y;
  const float length2 = dx * dx + dy * dy;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float px = static_cast<float>(x) + 0.5f - from.x, py = static_cast<float>(y) + 0.5f - from.y;
      // The nearest point of the segment as a fraction of its length. Clamping to 0..1 rounds the
      // ends; for zero length the start point is used, which is what Disc relies on.
      const float t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0f, 1.0f) : 0.0f;
      const float ex = px - t * dx, ey = py - t * dy;
      if (ex * ex + ey * ey <= r * r) Blend(x, y, colour);
    }
}

void CityPicture::Disc(Point centre, float radius, Color32 colour) {
  // The width is halved again in Line, so the radius comes back unchanged, except that it is
  // raised to 0.5 if smaller.
  Line(centre, centre, radius * 2.0f, colour);
}

void CityPicture::Ring(Point centre, float radius, float thickness, Color32 colour) {
  // The thickness straddles the radius. The inner edge stops at 0, because a negative one would
  // turn positive when squared and cut a hole in the middle.
  const float outer = radius + thickness * 0.5f, inner = std::max(radius - thickness * 0.5f, 0.0f);
  const int x0 = std::max(0, static_cast<int>(std::floor(centre.x - outer)));
  const int x1 = std::min(mWidth - 1, static_cast<int>(std::ceil(centre.x + outer)));
  const int y0 = std::max(0, static_cast<int>(std::floor(centre.y - outer)));
  const int y1 = std::min(mHeight - 1, static_cast<int>(std::ceil(centre.y + outer)));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float px = static_cast<float>(x) + 0.5f - centre.x, py = static_cast<float>(y) + 0.5f - centre.y;
      const float d2 = px * px + py * py;
      if (d2 <= outer * outer && d2 >= inner * inner) Blend(x, y, colour);
    }
}

float CityPicture::TextWidth(const std::string& text, float size) {
  // Six dots a character, five for the glyph and one for the gap, the last gap included: "hit" at
  // size 2 is 36 pixels. This must match the advance in Text.
  return static_cast<float>(text.size()) * 6.0f * size;
}

float CityPicture::Text(Point topLeft, const std::string& text, float size, Color32 colour) {
  float x = topLeft.x;
  for (char c : text) {
    if (const Glyph* g = GlyphOf(c))
      for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 5; ++column) {
          if (!(g->rows[row] & (1 << (4 - column)))) continue;
          const float left = x + static_cast<float>(column) * size,
                      top = topLeft.y + static_cast<float>(row) * size;
          FillPolygon({{left, top}, {left + size, top}, {left + size, top + size}, {left, top + size}},
                      colour);
        }
    // Also applied to characters without a glyph, so the width returned agrees with TextWidth.
    x += 6.0f * size;
  }
  return x - topLeft.x;
}

std::string CityPicture::WritePng(const std::string& path) const {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
  if (!ctx) return "out of memory";
  // Encodes to memory, so no file is touched until the whole picture has been encoded.
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(mWidth);
  ihdr.height = static_cast<uint32_t>(mHeight);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx.get(), &ihdr);
  int err = spng_encode_image(ctx.get(), mPixels.data(), mPixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  if (err) return std::string("could not encode the picture: ") + spng_strerror(err);
  size_t length = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &length, &err);
  if (!buffer) return std::string("could not encode the picture: ") + spng_strerror(err);
  // The encoder hands this buffer over to the caller, separately from the context, and it has to
  // be released with free.
  std::unique_ptr<void, decltype(&free)> owned(buffer, &free);
  FileResult written =
      Files::WriteAllBytes(path, std::span<const uint8_t>(static_cast<const uint8_t*>(buffer), length));
  return written.error;
}

}  // namespace pc
