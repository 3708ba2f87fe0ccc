#pragma once
// The arithmetic of the layers, kept apart from the drawing so that each rule
// can be checked on its own: pen width, shadow offset and the size of the
// outer stroke's reduced bitmap.

#include <cstdint>
#include <optional>

#include "platform/geometry.h"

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
// zero. NaN, infinity, sizes below one pixel, sizes beyond the bitmap
// budget and sizes of more than kMaxReducedGrowth times the target's pixels
// (a radius below 1/4) give nullopt: no reduced bitmap, and the layer paints
// nothing. Without that bound a tiny radius on a small canvas would ask for a
// bitmap of the whole budget and many seconds of painting.
inline constexpr int64_t kMaxReducedGrowth = 16;
std::optional<PixelSize> ReducedSize(int32_t width, int32_t height, float radius);

struct PixelRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const PixelRect&) const = default;
};

// How far a blur of `radius` can carry paint, in whole pixels. The blur is a
// Gaussian of sigma = radius / 2 made of three box passes, each reaching at
// most sigma + 1 pixels, so 1.5 x radius + 3 in all; this allows a little
// more. Radius 0 (no blur) reaches nowhere.
int32_t BlurReach(float radius);

// The part of the canvas-sized shadow layer that can matter: the path's
// bounds (`pathBounds`, in canvas pixels) widened by a pixel of anti-aliasing
// and by the blur's reach, clipped to the canvas, and clipped to the pixels
// that land on the canvas once drawn at `offset` (again widened by the
// reach, so that the blur inside it sees every neighbour it would see on the
// whole layer). Blurring only this window of the fill's coverage gives
// exactly the values of blurring the whole layer wherever they reach the
// canvas, because outside it the layer holds nothing that does. nullopt when
// nothing can land.
std::optional<PixelRect> ShadowWindow(const platform::RectF& pathBounds, int32_t canvasWidth,
                                      int32_t canvasHeight, PixelOffset offset, float blurRadius);

}  // namespace calligo::render
