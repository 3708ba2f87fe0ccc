#include "composite.h"

#include <algorithm>
#include <cstring>

#include "pixel.h"

namespace calligo::platform::raster {

namespace {

// Full coverage in the shadow's 8.8 fixed point.
constexpr uint32_t kCoverageOne = 255 * 256;
constexpr uint32_t kTransparent = 0x00FFFFFFu;
constexpr int32_t kBlock = 8;

inline void Store(uint8_t* dest, int32_t x, uint32_t v) { std::memcpy(dest + 4 * x, &v, 4); }

inline void StoreRun(uint8_t* dest, int32_t x0, int32_t x1, uint32_t v) {
  for (int32_t x = x0; x < x1; ++x) Store(dest, x, v);
}

inline uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Whether any of the n 16-bit values at p is nonzero.
inline bool AnyWide(const uint16_t* p, int32_t n) {
  uint64_t any = 0;
  for (int32_t k = 0; k < n; ++k) any |= p[k];
  return any != 0;
}

struct Row {
  const LayerRow& r;
  bool strokeOn, faceOn, strokeOpaque, faceOpaque, outerOpaque, blackShadow;
  uint32_t backgroundStraight;

  explicit Row(const LayerRow& row)
      : r(row),
        strokeOn(row.stroke != nullptr && row.strokeColor != 0),
        faceOn(row.face != nullptr && row.faceColor != 0),
        strokeOpaque((row.strokeColor >> 24) == 255),
        faceOpaque((row.faceColor >> 24) == 255),
        outerOpaque((row.outerColor >> 24) == 255),
        blackShadow((row.shadowColor & 0x00FFFFFFu) == 0),
        backgroundStraight(ToStraight(row.background)) {}

  // One pixel through every layer, premultiplied.
  uint32_t Pixel(int32_t x) const {
    uint32_t p = x < r.backgroundRight ? r.background : 0u;
    if (x >= r.shadowX0 && x < r.shadowX1) {
      const uint32_t m = r.shadow[x];
      if (m != 0) {
        const uint32_t s =
            blackShadow ? (((r.shadowColor >> 24) * m + kCoverageOne / 2) / kCoverageOne) << 24
                        : ScalePixelWide(r.shadowColor, m);
        p = p == 0 ? s : DrawPixel(p, s);
      }
    }
    if (x >= r.outerX0 && x < r.outerX1) {
      if (r.outer != nullptr) {
        const uint32_t c = r.outer[x];
        if (c != 0) {
          p = DrawPixel(p, c == 255 && outerOpaque ? r.outerColor : ScalePixel(r.outerColor, c));
        }
      } else {
        p = DrawPixel(p, StretchedPixel(r.outerColor, r.outerStretched[x]));
      }
    }
    if (strokeOn) p = PaintCoverage(p, r.strokeColor, r.stroke[x], strokeOpaque);
    if (faceOn) p = PaintCoverage(p, r.faceColor, r.face[x], faceOpaque);
    return p;
  }

  // Whether the shadow or the outer stroke reaches columns [x0, x1).
  bool Shaded(int32_t x0, int32_t x1) const {
    if (x1 > r.shadowX0 && x0 < r.shadowX1) {
      const int32_t a = std::max(x0, r.shadowX0), b = std::min(x1, r.shadowX1);
      if (AnyWide(r.shadow + a, b - a)) return true;
    }
    if (x1 > r.outerX0 && x0 < r.outerX1) {
      if (r.outer == nullptr) return true;
      const int32_t a = std::max(x0, r.outerX0), b = std::min(x1, r.outerX1);
      for (int32_t x = a; x < b; ++x) {
        if (r.outer[x] != 0) return true;
      }
    }
    return false;
  }
};

}  // namespace

uint32_t StretchedPixel(uint32_t color, float v) {
  float x[4];
  for (int ch = 0; ch < 4; ++ch) {
    const uint32_t c = (color >> (8 * ch)) & 0xFFu;
    x[ch] = c == 255 ? v : (c == 0 ? 0.0f : static_cast<float>(c) * v / 255.0f);
  }
  const float a = std::clamp(x[3], 0.0f, 255.0f);
  uint32_t out = static_cast<uint32_t>(a + 0.5f) << 24;
  for (int ch = 0; ch < 3; ++ch) {
    out |= static_cast<uint32_t>(std::clamp(x[ch], 0.0f, a) + 0.5f) << (8 * ch);
  }
  return out;
}

void CompositeRowStraight(const LayerRow& layers, uint8_t* dest) {
  const Row row(layers);
  const int32_t w = layers.width;
  // Coverage of 0xFF in all eight bytes.
  constexpr uint64_t kFull = ~uint64_t{0};
  int32_t x = 0;
  for (; x + kBlock <= w; x += kBlock) {
    const uint64_t face = row.faceOn ? Load8(layers.face + x) : 0;
    if (face == kFull && row.faceOpaque) {
      StoreRun(dest, x, x + kBlock, layers.faceColor);
      continue;
    }
    const uint64_t stroke = row.strokeOn ? Load8(layers.stroke + x) : 0;
    if (face == 0 && stroke == kFull && row.strokeOpaque) {
      StoreRun(dest, x, x + kBlock, layers.strokeColor);
      continue;
    }
    if (face == 0 && stroke == 0 && !row.Shaded(x, x + kBlock)) {
      if (x >= layers.backgroundRight) {
        StoreRun(dest, x, x + kBlock, kTransparent);
        continue;
      }
      if (x + kBlock <= layers.backgroundRight) {
        StoreRun(dest, x, x + kBlock, row.backgroundStraight);
        continue;
      }
    }
    for (int32_t k = x; k < x + kBlock; ++k) Store(dest, k, ToStraight(row.Pixel(k)));
  }
  for (; x < w; ++x) Store(dest, x, ToStraight(row.Pixel(x)));
}

}  // namespace calligo::platform::raster
