// Draws the game's icon (a yellow garage badge with a car and "22") as PNG files of the asked sizes.
// usage: make_icon FONT.ttf OUT_PREFIX SIZE...   writes OUT_PREFIX-SIZE.png for each size
#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Channels run from 0 to 1 and the colour isn't multiplied by alpha, which is why Blend weights by
// alpha and divides it out again.
struct Rgba {
  float r, g, b, a;
};

// Every shape is a coverage function of a point in the unit square (0,0 top left), sampled 4x4 per pixel.
class Canvas {
 public:
  // Pixels start fully transparent, so whatever the badge leaves uncovered, such as its outer
  // corners, stays see-through in the PNG.
  explicit Canvas(int size) : size_(size), pixels_(static_cast<size_t>(size) * size, Rgba{0, 0, 0, 0}) {}

  // Later calls paint over earlier ones, so the order of Fill calls is the stacking order. The
  // predicate runs 16 times per pixel and gets sample centres: at size 64, pixel 0 is tested at u
  // = 0.125/64, 0.375/64, 0.625/64 and 0.875/64.
  template <typename Inside>
  void Fill(Rgba colour, Inside inside) {
    constexpr int kSub = 4;
    for (int y = 0; y < size_; ++y)
      for (int x = 0; x < size_; ++x) {
        int hits = 0;
        for (int sy = 0; sy < kSub; ++sy)
          for (int sx = 0; sx < kSub; ++sx) {
            float u = (x + (sx + 0.5f) / kSub) / size_, v = (y + (sy + 0.5f) / kSub) / size_;
            if (inside(u, v)) ++hits;
          }
        // The share of samples hit scales the alpha, which smooths edges: 4 hits of 16 blend the
        // colour at a quarter strength.
        if (hits > 0) Blend(pixels_[static_cast<size_t>(y) * size_ + x], colour, hits / float(kSub * kSub));
      }
  }

  bool WritePng(const std::string& path) const {
    std::vector<uint8_t> bytes;
    bytes.reserve(pixels_.size() * 4);
    for (const Rgba& p : pixels_)
      for (float c : {p.r, p.g, p.b, p.a})
        bytes.push_back(static_cast<uint8_t>(std::lround(std::clamp(c, 0.f, 1.f) * 255)));
    return stbi_write_png(path.c_str(), size_, size_, 4, bytes.data(), size_ * 4) != 0;
  }

  int Size() const { return size_; }

 private:
  // Source-over compositing. Over an opaque pixel at coverage 0.25, out is 1 and the result is a
  // quarter src and three quarters dst; over an empty pixel it is src's colour with alpha a.
  static void Blend(Rgba& dst, Rgba src, float coverage) {
    float a = src.a * coverage, out = a + dst.a * (1 - a);
    // Nothing visible on either side would otherwise mean dividing by zero below.
    if (out <= 0) return;
    dst.r = (src.r * a + dst.r * dst.a * (1 - a)) / out;
    dst.g = (src.g * a + dst.g * dst.a * (1 - a)) / out;
    dst.b = (src.b * a + dst.b * dst.a * (1 - a)) / out;
    dst.a = out;
  }

  int size_;
  std::vector<Rgba> pixels_;
};

bool InRoundRect(float u, float v, float x0, float y0, float x1, float y1, float radius) {
  // (cx, cy) is the nearest point of the rectangle shrunk by radius, so only corner regions are
  // really rounded. For the yellow badge, (0.08, 0.08) clamps to (0.22, 0.22); the squared
  // distance 0.0392 exceeds 0.0225, so it is outside. The radius must not exceed half of either
  // side, or clamp's bounds would cross.
  float cx = std::clamp(u, x0 + radius, x1 - radius), cy = std::clamp(v, y0 + radius, y1 - radius);
  return u >= x0 && u <= x1 && v >= y0 && v <= y1 && (u - cx) * (u - cx) + (v - cy) * (v - cy) <= radius * radius;
}

bool InCircle(float u, float v, float cx, float cy, float r) {
  return (u - cx) * (u - cx) + (v - cy) * (v - cy) <= r * r;
}

// "22" in the font's bold face, as a coverage mask over the badge's upper half.
class Label {
 public:
  bool Load(const std::string& fontPath) {
    std::ifstream in(fontPath, std::ios::binary);
    font_.assign(std::istreambuf_iterator<char>(in), {});
    // A file that can't be opened leaves font_ empty and fails here, before stb_truetype reads the
    // data.
    return !font_.empty() && stbtt_InitFont(&info_, font_.data(), stbtt_GetFontOffsetForIndex(font_.data(), 0)) != 0;
  }

  // The text's coverage at 4x the canvas size, centred on (cx, cy) with the given cap height (unit square).
  std::vector<uint8_t> Render(int canvas, const char* text, float cx, float cy, float height, int* w, int* h) {
    const int scaleUp = 4, side = canvas * scaleUp;
    // stb_truetype's pixel height spans ascender to descender, more than a digit's own height, so
    // the request is enlarged first. How closely the digits match height depends on the font.
    float scale = stbtt_ScaleForPixelHeight(&info_, height * side * 1.35f);
    std::vector<uint8_t> mask(static_cast<size_t>(side) * side, 0);
    int ascent = 0;
    stbtt_GetFontVMetrics(&info_, &ascent, nullptr, nullptr);
    float width = 0;
    for (const char* c = text; *c; ++c) {
      int advance = 0;
      stbtt_GetCodepointHMetrics(&info_, *c, &advance, nullptr);
      width += advance * scale;
    }
    // The pen starts half the summed advances left of cx, and the baseline lies half the height
    // below cy: with side 256, cy 0.27 and height 0.3 it is 69.12 + 38.4 = 107.52.
    float penX = cx * side - width / 2, baseline = cy * side + height * side / 2;
    for (const char* c = text; *c; ++c) {
      int x0, y0, x1, y1, advance = 0;
      stbtt_GetCodepointBitmapBox(&info_, *c, scale, scale, &x0, &y0, &x1, &y1);
      int gx = static_cast<int>(penX) + x0, gy = static_cast<int>(baseline) + y0;
      // A glyph that would cross the mask's edge is skipped whole, since stb_truetype writes
      // straight into the buffer; the pen still advances past it.
      if (gx >= 0 && gy >= 0 && gx + (x1 - x0) <= side && gy + (y1 - y0) <= side)
        stbtt_MakeCodepointBitmap(&info_, &mask[static_cast<size_t>(gy) * side + gx], x1 - x0, y1 - y0, side, scale,
                                  scale, *c);
      stbtt_GetCodepointHMetrics(&info_, *c, &advance, nullptr);
      penX += advance * scale;
    }
    *w = *h = side;
    return mask;
  }

 private:
  // info_ keeps a pointer into this buffer, so the bytes must stay in place for as long as glyphs
  // are rendered.
  std::vector<unsigned char> font_;
  stbtt_fontinfo info_{};
};

bool DrawIcon(Label& label, int size, const std::string& path) {
  Canvas c(size);
  const Rgba yellow{1, 235 / 255.f, 4 / 255.f, 1}, asphalt{0.13f, 0.14f, 0.17f, 1}, red{0.86f, 0.1f, 0.1f, 1};
  const Rgba glass{0.62f, 0.8f, 0.95f, 1}, rim{0.75f, 0.75f, 0.78f, 1};
  // The badge, with a dark rim so it reads on light and dark panels alike.
  c.Fill(asphalt, [](float u, float v) { return InRoundRect(u, v, 0.03f, 0.03f, 0.97f, 0.97f, 0.18f); });
  c.Fill(yellow, [](float u, float v) { return InRoundRect(u, v, 0.07f, 0.07f, 0.93f, 0.93f, 0.15f); });
  // The garage door's slats behind the car.
  c.Fill(Rgba{0.85f, 0.75f, 0.0f, 1}, [](float u, float v) {
    // The remainder restarts every 0.07, giving stripes 0.018 high from v = 0.5, 0.57 and so on to
    // 0.85.
    return u > 0.12f && u < 0.88f && v > 0.5f && v < 0.88f && std::fmod(v - 0.5f, 0.07f) < 0.018f;
  });
  // The car from the side: body, cabin, windows, wheels.
  c.Fill(red, [](float u, float v) { return InRoundRect(u, v, 0.13f, 0.62f, 0.87f, 0.78f, 0.05f); });
  c.Fill(red, [](float u, float v) { return InRoundRect(u, v, 0.3f, 0.5f, 0.68f, 0.66f, 0.06f); });
  c.Fill(glass, [](float u, float v) { return InRoundRect(u, v, 0.34f, 0.535f, 0.485f, 0.62f, 0.025f); });
  c.Fill(glass, [](float u, float v) { return InRoundRect(u, v, 0.505f, 0.535f, 0.645f, 0.62f, 0.025f); });
  for (float wx : {0.3f, 0.7f}) {
    c.Fill(asphalt, [wx](float u, float v) { return InCircle(u, v, wx, 0.79f, 0.085f); });
    c.Fill(rim, [wx](float u, float v) { return InCircle(u, v, wx, 0.79f, 0.04f); });
  }
  // "22" across the top.
  int mw = 0, mh = 0;
  std::vector<uint8_t> mask = label.Render(size, "22", 0.5f, 0.27f, 0.3f, &mw, &mh);
  c.Fill(asphalt, [&](float u, float v) {
    // The mask has four cells per pixel each way, matching Fill's samples one to one: pixel x,
    // subsample sx reads column 4x + sx. The min guards against rounding up to the edge.
    int x = std::min(mw - 1, static_cast<int>(u * mw)), y = std::min(mh - 1, static_cast<int>(v * mh));
    return mask[static_cast<size_t>(y) * mw + x] >= 128;
  });
  return c.WritePng(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s FONT.ttf OUT_PREFIX SIZE...\n", argv[0]);
    return 2;
  }
  Label label;
  if (!label.Load(argv[1])) {
    std::fprintf(stderr, "cannot load the font %s\n", argv[1]);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    // Text that isn't a number becomes 0 and fails the range check below, whose upper limit also
    // keeps the label mask to 4096 x 4096 bytes.
    int size = std::atoi(argv[i]);
    std::string path = std::string(argv[2]) + "-" + argv[i] + ".png";
    // The first failure ends the run, leaving icons already written in place.
    if (size < 16 || size > 1024 || !DrawIcon(label, size, path)) {
      std::fprintf(stderr, "cannot draw the %s px icon into %s\n", argv[i], path.c_str());
      return 1;
    }
  }
  return 0;
}
