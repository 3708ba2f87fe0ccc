#pragma once
// Premultiplied ARGB pixel arithmetic on 32-bit words, two channels at a time.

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

// Source-over of premultiplied `src` onto premultiplied `dst`.
inline uint32_t BlendOver(uint32_t src, uint32_t dst) {
  const uint32_t sa = src >> 24;
  if (sa == 255) return src;
  return src + ScalePixel(dst, 255 - sa);
}

}  // namespace calligo::platform::raster
