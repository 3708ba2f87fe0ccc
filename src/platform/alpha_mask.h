#pragma once
// An 8-bit single-channel coverage mask, and the road that paints one colour
// through it.
//
// A layer painted in one solid colour and then blurred (a shadow) needs only
// its coverage: filling into a mask, blurring the mask and compositing the
// colour through it gives the same pixels as filling the colour into a
// transparent ARGB bitmap, blurring that and drawing it 1:1 (within one level
// per channel), while blurring one channel instead of four and touching a
// quarter of the memory.
//
//   std::optional<AlphaMask> m = AlphaMask::Create(w, h);
//   FillPathMask(*m, path, world);          // coverage, 0..255
//   blur.Apply(*m);                         // BlurEffect, same kernel as on ARGB
//   CompositeMask(target, *m, argb, dx, dy); // argb blended through the mask

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "geometry.h"
#include "status.h"
#include "zeroed_pages.h"

namespace calligo::platform {

class Bitmap;
class Path;
class Pen;
namespace raster {
class Workers;
}

// Columns [x0, x1) of one mask row; empty when x0 >= x1.
struct MaskSpan {
  int32_t x0 = 0;
  int32_t x1 = 0;
  bool Empty() const { return x0 >= x1; }
};

class AlphaMask {
 public:
  // An all-zero width x height mask, or nullopt when either side is not
  // positive, the size is beyond kMaxBitmapPixels or memory runs out. The
  // bytes are fresh zero pages (ZeroedPages): a new mask costs nothing
  // until it is touched.
  static std::optional<AlphaMask> Create(int32_t width, int32_t height);

  AlphaMask(AlphaMask&&) noexcept = default;
  AlphaMask& operator=(AlphaMask&&) noexcept = default;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Width * height bytes, row after row with no padding.
  uint8_t* Data() { return static_cast<uint8_t*>(memory_.Data()); }
  const uint8_t* Data() const { return static_cast<const uint8_t*>(memory_.Data()); }

  // Where row y may hold coverage: every nonzero byte of the row lies within
  // the span. The mask's own drawing calls keep the spans; whoever writes
  // Data() directly calls WholeRows() afterwards.
  MaskSpan RowSpan(int32_t y) const { return spans_[static_cast<size_t>(y)]; }
  void Extend(int32_t y, int32_t x0, int32_t x1);
  void WholeRows();

 private:
  AlphaMask(int32_t width, int32_t height, ZeroedPages memory)
      : width_(width),
        height_(height),
        memory_(std::move(memory)),
        spans_(static_cast<size_t>(height)) {}

  int32_t width_ = 0;
  int32_t height_ = 0;
  ZeroedPages memory_;
  std::vector<MaskSpan> spans_;
};

// Fills `path` (its own fill mode), carried to mask pixels by `world`, into
// the mask: each pixel gets the coverage FillPath of an opaque colour would
// give as alpha, blended over what the mask holds (m + c * (255 - m) / 255),
// so that several fills combine as several FillPath calls would.
Status FillPathMask(AlphaMask& mask, const Path& path, const Matrix& world);

// Strokes `path` with `pen` (its width in world units, its join; its colour
// plays no part) into the mask, as Graphics::DrawPath of an opaque pen under
// `world` would give alpha, blended like FillPathMask. With `workers`, on
// their threads (the mask comes out the same).
Status StrokePathMask(AlphaMask& mask, const Path& path, const Pen& pen, const Matrix& world,
                      raster::Workers* workers = nullptr);

// Blends `argb` (straight ARGB), scaled by the mask, over `target`, mask
// pixel (x, y) landing on target pixel (x + dx, y + dy); what falls outside
// the target is dropped.
Status CompositeMask(Bitmap& target, const AlphaMask& mask, uint32_t argb, int32_t dx,
                     int32_t dy);

}  // namespace calligo::platform
