#pragma once
// The arithmetic of the layers, kept apart from the drawing so that each rule
// can be checked on its own: pen width, shadow offset and the size of the
// outer stroke's reduced bitmap.

#include <cstdint>
#include <optional>

namespace calligo::render {

// Stroke widths and the shadow distance are given in 1/300 of the font size.
// The product width x fontSize is taken as a whole number (in 64 bits, so no
// pair of 32-bit values overflows), converted to single precision and divided
// by 300 in single precision: 20 at 100 gives 6.6666665, 300 at 100 gives 100.
float LayerLength(int32_t width, int32_t fontSize);

struct PixelOffset {
  int32_t dx = 0;
  int32_t dy = 0;
  bool operator==(const PixelOffset&) const = default;
};

// Where the shadow lands: distance d = LayerLength(width, fontSize) along
// `angleDegrees` (0 right, 90 down); each component cos(a) x d, sin(a) x d is
// computed in double precision and truncated toward zero. An offset that is
// not a finite 32-bit value gives nullopt: the shadow is then not painted.
std::optional<PixelOffset> ShadowOffset(int32_t width, int32_t fontSize, int32_t angleDegrees);

struct PixelSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The outer stroke is painted `radius` times smaller and stretched back:
// width / radius and height / radius in single precision, truncated toward
// zero. NaN, infinity, sizes below one pixel and sizes beyond the bitmap
// budget give nullopt: no reduced bitmap, and the layer paints nothing.
std::optional<PixelSize> ReducedSize(int32_t width, int32_t height, float radius);

}  // namespace calligo::render
