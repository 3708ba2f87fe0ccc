#pragma once
// Premultiplied ARGB pixel arithmetic on 32-bit words, two channels at a time.

#include <array>
#include <cstdint>

namespace calligo::platform::raster {

// Every channel of `argb` times s / 255, rounded to nearest.
inline uint32_t ScalePixel(uint32_t argb, uint32_t s) {
  uint32_t rb = (argb & 0x00FF00FFu) * s + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((argb >> 8) & 0x00FF00FFu) * s + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

// Every channel of `argb` times m / (255 * 256), rounded to nearest: m is a
// coverage in 8.8 fixed point (0 .. 255 * 256), as the blur keeps it.
inline uint32_t ScalePixelWide(uint32_t argb, uint32_t m) {
  constexpr uint32_t kOne = 255 * 256;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t c = (argb >> shift) & 0xFFu;
    out |= ((c * m + kOne / 2) / kOne) << shift;
  }
  return out;
}

// Source-over of premultiplied `src` onto premultiplied `dst`.
inline uint32_t BlendOver(uint32_t src, uint32_t dst) {
  const uint32_t sa = src >> 24;
  if (sa == 255) return src;
  return src + ScalePixel(dst, 255 - sa);
}

// An image pixel blended as a draw blends it: nothing when it is 0.
inline uint32_t DrawPixel(uint32_t dst, uint32_t src) { return src == 0 ? dst : BlendOver(src, dst); }

// A solid premultiplied colour through 8-bit coverage c, as a fill blends
// it; `opaque` says the colour's alpha is 255.
inline uint32_t PaintCoverage(uint32_t dst, uint32_t color, uint32_t c, bool opaque) {
  if (c == 0) return dst;
  if (c == 255 && opaque) return color;
  return BlendOver(ScalePixel(color, c), dst);
}

// ceil(2^32 / a) for a = 1..255: x / a for any x below 2^16 is
// (x * kReciprocal[a]) >> 32 exactly, since the multiplier's excess over
// 2^32 / a adds less than x / 2^32 < 1 / a.
inline constexpr std::array<uint64_t, 256> kReciprocal = [] {
  std::array<uint64_t, 256> r{};
  for (uint64_t a = 1; a < 256; ++a) r[a] = ((uint64_t{1} << 32) + a - 1) / a;
  return r;
}();

// Premultiplied to straight ARGB: each colour c becomes (c * 255 + a / 2) / a,
// at most 255; alpha 0 reads 0x00FFFFFF.
inline uint32_t ToStraight(uint32_t argb) {
  const uint32_t a = argb >> 24;
  if (a == 255) return argb;
  if (a == 0) return 0x00FFFFFFu;
  const uint64_t r = kReciprocal[a];
  uint32_t out = a << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint64_t c = (argb >> shift) & 0xFFu;
    const uint32_t v = static_cast<uint32_t>(((c * 255 + a / 2) * r) >> 32);
    out |= (v > 255 ? 255u : v) << shift;
  }
  return out;
}

}  // namespace calligo::platform::raster
