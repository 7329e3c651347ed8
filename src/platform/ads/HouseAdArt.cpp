/*
 * Paints the house advert pictures in memory from gradients, rectangles, circles and triangles.
 * Each drawing call wraps the title into range, makes a Canvas of the wanted size and paints from
 * back to front, a poster taking its scenery, hero, play button, frame and corner mark in that
 * order. Finish then copies the rows out in reverse. Shapes reach the pixels through
 * Canvas::Blend, which drops what falls outside, so drawing code may run past an edge.
 */
#include "platform/ads/HouseAdArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pc {

namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

// Moves each channel, alpha included, from x towards y. The bytes widen to int before the
// subtraction, so falling channels work too: 230 towards 0 at t = 0.3 gives 161.
Rgba Mix(Rgba x, Rgba y, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  auto m = [t](uint8_t p, uint8_t q) { return static_cast<uint8_t>(std::lround(p + (q - p) * t)); };
  return {m(x.r, y.r), m(x.g, y.g), m(x.b, y.b), m(x.a, y.a)};
}

// Drawing in top-down pixel rows; Finish() turns them into the bottom-up image.
class Canvas {
 public:
  Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4, 0) {}

  // Lays c over the pixel by its alpha. Rect, Circle and Triangle loop over unclipped bounds and
  // rely on the test here. Black with alpha 70 over a channel of 200 keeps 185/255 of it, which
  // gives 145.
  void Blend(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= w || y >= h || c.a == 0) return;
    uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    const float a = c.a / 255.0f;
    const float keep = 1.0f - a;
    p[0] = static_cast<uint8_t>(std::lround(c.r * a + p[0] * keep));
    p[1] = static_cast<uint8_t>(std::lround(c.g * a + p[1] * keep));
    p[2] = static_cast<uint8_t>(std::lround(c.b * a + p[2] * keep));
    p[3] = static_cast<uint8_t>(std::min(255.0f, c.a + p[3] * keep));
  }
  // Top colour to bottom colour over the rows y0..y1.
  void Gradient(int y0, int y1, Rgba top, Rgba bottom) {
    // The blend counts from the unclipped y0, so cutting the range to the canvas does not shift
    // the colours. Dividing by one less than the row count makes the last row exactly the bottom
    // colour; the bound of 1 covers a single row.
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y) {
      const Rgba c = Mix(top, bottom, static_cast<float>(y - y0) / std::max(1, y1 - y0 - 1));
      for (int x = 0; x < w; ++x) Blend(x, y, c);
    }
  }
  void Rect(float x0, float y0, float x1, float y1, Rgba c, float radius = 0.0f) {
    for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y)
      for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
        const float cx = x + 0.5f, cy = y + 0.5f;
        if (radius > 0.0f) {
          // How far the pixel centre lies outside the rectangle shrunk by the radius, 0 when
          // within it. With x0 = y0 = 0 and radius 3, pixel (0, 0) gives 2.5 and 2.5, and 12.5 > 9
          // leaves it unpainted; pixel (0, 1) gives 2.5 and 1.5, and 8.5 is painted.
          const float dx = std::max({x0 + radius - cx, 0.0f, cx - (x1 - radius)});
          const float dy = std::max({y0 + radius - cy, 0.0f, cy - (y1 - radius)});
          if (dx * dx + dy * dy > radius * radius) continue;
        }
        Blend(x, y, c);
      }
  }
  void Circle(float cx, float cy, float r, Rgba c) {
    for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
      for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x) {
        const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
        const float d = std::sqrt(dx * dx + dy * dy);
        // The rim fades over one pixel to smooth the edge: full alpha up to r - 0.5, nothing from
        // r + 0.5. A colour of alpha 200 is laid at 100 where d equals r.
        if (d <= r - 0.5f) {
          Blend(x, y, c);
        } else if (d < r + 0.5f) {
          Blend(x, y, {c.r, c.g, c.b, static_cast<uint8_t>(c.a * (r + 0.5f - d))});
        }
      }
  }
  void Triangle(float ax, float ay, float bx, float by, float cx, float cy, Rgba c) {
    const int x0 = static_cast<int>(std::floor(std::min({ax, bx, cx})));
    const int x1 = static_cast<int>(std::ceil(std::max({ax, bx, cx})));
    const int y0 = static_cast<int>(std::floor(std::min({ay, by, cy})));
    const int y1 = static_cast<int>(std::ceil(std::max({ay, by, cy})));
    // Twice the signed area; the sign tells which way round the corners go. Dividing the edge
    // values by it makes them positive inside for either order: the plane's two wings run in
    // opposite directions and both fill. Corners in one line give about 0 and must leave before
    // the division.
    const float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (std::fabs(area) < 1e-6f) return;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float px0 = x + 0.5f, py0 = y + 0.5f;
        const float e0 = ((bx - ax) * (py0 - ay) - (by - ay) * (px0 - ax)) / area;
        const float e1 = ((cx - bx) * (py0 - by) - (cy - by) * (px0 - bx)) / area;
        const float e2 = ((ax - cx) * (py0 - cy) - (ay - cy) * (px0 - cx)) / area;
        if (e0 >= 0 && e1 >= 0 && e2 >= 0) Blend(x, y, c);
      }
  }
  RgbaImage Finish() const {
    RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(px.size());
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
      std::copy_n(&px[static_cast<size_t>(y) * row], row,
                  &image.pixels[static_cast<size_t>(h - 1 - y) * row]);
    return image;
  }

  int w, h;
  std::vector<uint8_t> px;
};

constexpr Rgba kWhite{255, 255, 255, 255};

// The hero of each title inside the box (x, y, size): s is its scale in px.
void DrawHeroAt(Canvas& c, int title, float x, float y, float s) {
  // y grows downwards, so negative offsets go up, and later shapes cover earlier ones. Any title
  // but 0 and 1 gets the cart, so callers pass a wrapped title.
  switch (title) {
    case 0: {  // a tug boat: red hull, white cabin, yellow funnel, smoke
      // Two triangles sharing a diagonal make the four-sided hull; the cart's body is built the
      // same way.
      c.Triangle(x - 1.2f * s, y, x + 1.4f * s, y, x + 1.0f * s, y + 0.5f * s, {200, 40, 40, 255});
      c.Triangle(x - 1.2f * s, y, x + 1.0f * s, y + 0.5f * s, x - 0.9f * s, y + 0.5f * s, {200, 40, 40, 255});
      c.Rect(x - 1.25f * s, y - 0.08f * s, x + 1.45f * s, y + 0.05f * s, {30, 30, 40, 255});
      c.Rect(x - 0.6f * s, y - 0.6f * s, x + 0.3f * s, y, kWhite, 0.06f * s);
      c.Rect(x - 0.45f * s, y - 0.45f * s, x - 0.2f * s, y - 0.25f * s, {90, 170, 230, 255});
      c.Rect(x - 0.05f * s, y - 0.45f * s, x + 0.2f * s, y - 0.25f * s, {90, 170, 230, 255});
      c.Rect(x + 0.45f * s, y - 0.9f * s, x + 0.7f * s, y, {250, 200, 40, 255});
      c.Circle(x + 0.65f * s, y - 1.1f * s, 0.18f * s, {230, 230, 235, 200});
      c.Circle(x + 0.85f * s, y - 1.35f * s, 0.24f * s, {230, 230, 235, 160});
      break;
    }
    case 1: {  // a courier plane: white body, blue wings and tail
      c.Rect(x - 1.3f * s, y - 0.18f * s, x + 1.1f * s, y + 0.18f * s, kWhite, 0.18f * s);
      c.Triangle(x + 1.1f * s, y - 0.18f * s, x + 1.5f * s, y, x + 1.1f * s, y + 0.18f * s, kWhite);
      c.Triangle(x - 0.2f * s, y, x + 0.4f * s, y, x - 0.6f * s, y + 0.9f * s, {40, 90, 200, 255});
      c.Triangle(x - 0.2f * s, y, x + 0.4f * s, y, x - 0.6f * s, y - 0.9f * s, {60, 120, 230, 255});
      c.Triangle(x - 1.3f * s, y - 0.1f * s, x - 0.95f * s, y - 0.1f * s, x - 1.4f * s, y - 0.65f * s,
                 {40, 90, 200, 255});
      for (int i = 0; i < 4; ++i)
        c.Circle(x + (0.2f + 0.22f * i) * s, y - 0.04f * s, 0.06f * s, {60, 60, 80, 255});
      break;
    }
    default: {  // a mine cart of gems
      c.Triangle(x - 1.0f * s, y - 0.5f * s, x + 1.0f * s, y - 0.5f * s, x + 0.75f * s, y + 0.3f * s,
                 {120, 90, 60, 255});
      c.Triangle(x - 1.0f * s, y - 0.5f * s, x + 0.75f * s, y + 0.3f * s, x - 0.75f * s, y + 0.3f * s,
                 {120, 90, 60, 255});
      const Rgba gems[] = {{230, 40, 90, 255}, {40, 200, 140, 255}, {80, 140, 250, 255}, {250, 210, 50, 255}};
      for (int i = 0; i < 4; ++i) {
        const float gx = x + (-0.6f + 0.4f * i) * s, gy = y - 0.55f * s;
        c.Triangle(gx - 0.2f * s, gy, gx + 0.2f * s, gy, gx, gy - 0.3f * s, gems[i]);
        c.Triangle(gx - 0.2f * s, gy, gx + 0.2f * s, gy, gx, gy + 0.15f * s,
                   Mix(gems[i], {0, 0, 0, 255}, 0.3f));
      }
      c.Circle(x - 0.55f * s, y + 0.35f * s, 0.18f * s, {40, 40, 45, 255});
      c.Circle(x + 0.55f * s, y + 0.35f * s, 0.18f * s, {40, 40, 45, 255});
      break;
    }
  }
}

void DrawBackdrop(Canvas& c, int title) {
  const int w = c.w, h = c.h;
  switch (title) {
    case 0: {  // harbour: sky over sea with waves
      // Both gradients use the same whole-number split, so sky and sea meet without a gap: at row
      // 60 of 100, or row 432 of 720.
      c.Gradient(0, h * 6 / 10, {120, 190, 245, 255}, {225, 240, 250, 255});
      c.Gradient(h * 6 / 10, h, {20, 90, 160, 255}, {10, 40, 90, 255});
      // Odd rows shift by 4% of the width, so the dashes do not line up in columns. Their last
      // dash ends at about 1.007 of the width, and Blend drops the excess.
      for (int i = 0; i < 6; ++i) {
        const float y = h * (0.66f + 0.06f * i);
        for (int k = 0; k < 12; ++k)
          c.Rect(w * (k / 12.0f + (i % 2) * 0.04f), y, w * (k / 12.0f + 0.05f + (i % 2) * 0.04f),
                 y + h * 0.012f, {200, 230, 250, 110});
      }
      c.Circle(w * 0.12f, h * 0.18f, h * 0.09f, {255, 230, 120, 255});
      break;
    }
    case 1: {  // sunset sky with clouds
      c.Gradient(0, h, {250, 150, 70, 255}, {120, 60, 150, 255});
      c.Circle(w * 0.78f, h * 0.72f, h * 0.2f, {255, 220, 120, 230});
      for (int i = 0; i < 5; ++i) {
        const float cx = w * (0.1f + 0.2f * i), cy = h * (0.25f + 0.12f * (i % 3));
        const float r = h * 0.07f;
        c.Circle(cx, cy, r, {255, 245, 240, 200});
        c.Circle(cx + r, cy + r * 0.2f, r * 0.8f, {255, 245, 240, 200});
        c.Circle(cx - r, cy + r * 0.3f, r * 0.7f, {255, 245, 240, 200});
      }
      break;
    }
    default: {  // a cave with glinting veins
      c.Gradient(0, h, {60, 45, 40, 255}, {25, 20, 22, 255});
      // Scattered by a fixed hash, so every copy of the poster is the same.
      auto scatter = [](uint32_t n) {
        n = (n ^ 61u) ^ (n >> 16);
        n *= 9u;
        n ^= n >> 4;
        n *= 0x27d4eb2du;
        n ^= n >> 15;
        return static_cast<float>(n % 10000u) / 10000.0f;
      };
      for (int i = 0; i < 40; ++i) {
        const float fx = scatter(static_cast<uint32_t>(2 * i + 1)),
                    fy = scatter(static_cast<uint32_t>(2 * i + 2));
        // The bound of 2 px matters on the banner, where 1.2% of 100 rows would be 1.2 px; the
        // full screen gets 8.64.
        c.Circle(w * fx, h * fy, std::max(2.0f, h * 0.012f), {250, 210, 80, 180});
      }
      c.Rect(0, h * 0.85f, static_cast<float>(w), h * 0.88f, {90, 70, 50, 255});
      break;
    }
  }
}

// The call to play: a green rounded button with a white play arrow.
void DrawPlayBadge(Canvas& c, float x0, float y0, float x1, float y1) {
  c.Rect(x0 + 3, y0 + 4, x1 + 3, y1 + 4, {0, 0, 0, 70}, (y1 - y0) * 0.3f);
  c.Rect(x0, y0, x1, y1, {50, 180, 80, 255}, (y1 - y0) * 0.3f);
  const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f, r = (y1 - y0) * 0.28f;
  c.Triangle(cx - r * 0.8f, cy - r, cx - r * 0.8f, cy + r, cx + r, cy, kWhite);
}

// The corner mark every advert carries.
void DrawAdMark(Canvas& c) {
  // The banner's 100 rows would give 8 px and are raised to 10; the full screen's 720 give 57.6.
  const float s = std::max(10.0f, c.h * 0.08f);
  c.Rect(0, 0, s * 1.6f, s, {250, 200, 40, 255});
  c.Rect(s * 0.25f, s * 0.3f, s * 0.65f, s * 0.7f, {40, 40, 40, 255});
  c.Rect(s * 0.9f, s * 0.3f, s * 1.3f, s * 0.7f, {40, 40, 40, 255});
}

}  // namespace

// The second remainder handles negative titles: -1 % 3 is -1, plus 3 is 2, so -1 names gem-mine.
// The order must match the cases in DrawBackdrop and DrawHeroAt.
const char* HouseAdArt::TitleName(int title) {
  static const char* const kNames[kTitles] = {"harbour-tug", "sky-courier", "gem-mine"};
  return kNames[((title % kTitles) + kTitles) % kTitles];
}

void HouseAdArt::SizeOf(HouseAdFormat format, int& width, int& height) {
  switch (format) {
    case HouseAdFormat::Banner:
      width = 640;
      height = 100;
      return;
    case HouseAdFormat::Rectangle:
      width = 600;
      height = 500;
      return;
    case HouseAdFormat::FullScreen:
      width = 1280;
      height = 720;
      return;
  }
}

// LocalAdNetwork::Picture looks for these names in its folder; if a suffix changes and the files
// there do not, the drawn poster is used instead.
std::string HouseAdArt::FileName(int title, HouseAdFormat format) {
  const char* suffix = format == HouseAdFormat::Banner      ? "_banner.png"
                       : format == HouseAdFormat::Rectangle ? "_rect.png"
                                                            : "_full.png";
  return std::string(TitleName(title)) + suffix;
}

RgbaImage HouseAdArt::Draw(int title, HouseAdFormat format) {
  // Needed before drawing: the switches send anything but 0 and 1 to the mine, so title 3 would
  // not match title 0.
  title = ((title % kTitles) + kTitles) % kTitles;
  int w = 0, h = 0;
  SizeOf(format, w, h);
  Canvas c(w, h);
  DrawBackdrop(c, title);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // The banner sets hero and button side by side; the taller formats put the button below. There
  // the hero's scale follows the shorter side: 144 px on the full screen, 100 on the rectangle.
  if (format == HouseAdFormat::Banner) {
    DrawHeroAt(c, title, fw * 0.2f, fh * 0.62f, fh * 0.32f);
    DrawPlayBadge(c, fw * 0.74f, fh * 0.2f, fw * 0.96f, fh * 0.8f);
  } else {
    DrawHeroAt(c, title, fw * 0.45f, fh * 0.62f, std::min(fw, fh) * 0.2f);
    DrawPlayBadge(c, fw * 0.3f, fh * 0.82f, fw * 0.7f, fh * 0.95f);
  }
  // A frame, so the advert stands apart from the game behind it.
  const float edge = std::max(2.0f, fh * 0.015f);
  c.Rect(0, 0, fw, edge, kWhite);
  c.Rect(0, fh - edge, fw, fh, kWhite);
  c.Rect(0, 0, edge, fh, kWhite);
  c.Rect(fw - edge, 0, fw, fh, kWhite);
  // Comes after the frame, so the mark covers the frame's top left corner.
  DrawAdMark(c);
  return c.Finish();
}

RgbaImage HouseAdArt::DrawVideoBackdrop(int title) {
  title = ((title % kTitles) + kTitles) % kTitles;
  int w = 0, h = 0;
  SizeOf(HouseAdFormat::FullScreen, w, h);
  Canvas c(w, h);
  DrawBackdrop(c, title);
  DrawAdMark(c);
  return c.Finish();
}

RgbaImage HouseAdArt::DrawHero(int title) {
  title = ((title % kTitles) + kTitles) % kTitles;
  Canvas c(320, 200);
  // At scale 70 each hero fits the canvas: the plane spans x from 52 to 255 and y from 67 to 193,
  // and the tug's smoke reaches up to about y = 19.
  DrawHeroAt(c, title, 150.0f, 130.0f, 70.0f);
  return c.Finish();
}

}  // namespace pc
