// The compositing pass: the layers' coverage (built in layer_masks.cpp)
// blended back to front, band by band, over a transparent canvas, and
// written out once in the pixel form asked for.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/raster/pixel.h"
#include "render/layer_parts.h"

namespace calligo::render {
namespace {

using platform::AlphaMask;
using platform::MaskSpan;
using platform::raster::BlendOver;
using platform::raster::ScalePixel;
using platform::raster::ScalePixelWide;

// Full coverage in the blur's 8.8 fixed point.
constexpr uint32_t kCoverageOne = 255 * 256;

// A solid colour through 8-bit coverage, as a fill blends it.
inline uint32_t PaintCoverage(uint32_t dst, uint32_t color, uint32_t c, bool opaque) {
  if (c == 0) return dst;
  if (c == 255 && opaque) return color;
  return BlendOver(ScalePixel(color, c), dst);
}

// One mask row in a solid colour over `row`, as a fill paints it: runs of
// eight untouched or fully covered pixels, the bulk of a row, at once.
void PaintRow(uint32_t* row, const AlphaMask& mask, int32_t y, uint32_t color) {
  const MaskSpan span = mask.RowSpan(y);
  const uint8_t* m = mask.Data() + static_cast<size_t>(y) * static_cast<size_t>(mask.Width());
  const bool opaque = (color >> 24) == 255;
  int32_t x = span.x0;
  for (; x + 8 <= span.x1; x += 8) {
    uint64_t run;
    std::memcpy(&run, m + x, sizeof run);
    if (run == 0) continue;
    if (run == ~uint64_t{0} && opaque) {
      std::fill(row + x, row + x + 8, color);
      continue;
    }
    for (int k = 0; k < 8; ++k) row[x + k] = PaintCoverage(row[x + k], color, m[x + k], opaque);
  }
  for (; x < span.x1; ++x) row[x] = PaintCoverage(row[x], color, m[x], opaque);
}

// An image pixel blended as a draw blends it: nothing when it is 0.
inline uint32_t DrawPixel(uint32_t dst, uint32_t src) { return src == 0 ? dst : BlendOver(src, dst); }

// The pixel a stretched draw makes of `color` (premultiplied) at coverage v
// (the filter's unclamped sum, 0..255 give or take its overshoot): each
// channel is the colour's share of v, alpha clamped to 0..255 and each colour
// to 0..alpha before rounding, as the resampler clamps the channels of an
// image of that colour. Where the filter overshoots, a colour below 255 thus
// keeps its overshoot up to the clamped alpha, as on that road.
inline uint32_t StretchedPixel(uint32_t color, float v) {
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

}  // namespace

void LayerStack::Write(uint8_t* pixels, size_t strideBytes, PixelForm form) const {
  if (pixels == nullptr || !layers_) return;
  const Layers& L = *layers_;
  const bool straight = form == PixelForm::kStraight;
  const int32_t w = L.width;

  const bool shadowOn = L.shadow != nullptr;
  const bool outerOn = L.stretch.has_value();
  const bool outerOneToOne = outerOn && L.stretch->OneToOne();
  const bool strokeOn = L.stroke.has_value();
  const bool faceOn = L.paintFace && L.fill.has_value();
  const bool outerOpaque = (L.outerColor >> 24) == 255;
  // Canvas column x of the shadow's window column 0.
  const int64_t shadowX = int64_t{L.window.x} + L.offset.dx;
  const int64_t shadowY = int64_t{L.window.y} + L.offset.dy;

  // Each row is built in premultiplied ARGB in a row of scratch, layer after
  // layer over the columns the layer reaches, then copied into the
  // destination (converted to straight ARGB on the way where asked), so
  // that each destination byte is written once and rows may start anywhere.
  auto rows = [&](Layers::Band& band, int32_t y0, int32_t y1) {
    platform::raster::MaskStretch::Cursor& cursor = band.cursor;
    std::vector<float>& outerRow = band.outerRow;
    for (int32_t y = y0; y < y1; ++y) {
      uint8_t* dest = pixels + static_cast<size_t>(y) * strideBytes;
      uint32_t* row = band.row.data();
      const int32_t bgRight = L.background != 0 && y < L.bgBottom ? L.bgRight : 0;

      // What lies below the layers: the background over a transparent canvas.
      std::fill(row, row + bgRight, L.background);
      std::fill(row + bgRight, row + w, 0u);

      if (shadowOn) {
        const int64_t wy = int64_t{y} - shadowY;
        const int64_t x0 = std::max<int64_t>(shadowX, 0);
        const int64_t x1 = std::min<int64_t>(shadowX + L.window.width, w);
        if (wy >= 0 && wy < L.window.height && x0 < x1) {
          // Indexed by canvas column.
          const uint16_t* m = L.shadow + wy * L.window.width - shadowX;
          if ((L.shadowColor & 0x00FFFFFFu) == 0) {
            // A black shadow (the usual one) scales its alpha alone.
            const uint32_t alpha = L.shadowColor >> 24;
            for (int64_t x = x0; x < x1; ++x) {
              if (m[x] == 0) continue;
              const uint32_t s = ((alpha * m[x] + kCoverageOne / 2) / kCoverageOne) << 24;
              row[x] = row[x] == 0 ? s : DrawPixel(row[x], s);
            }
          } else {
            for (int64_t x = x0; x < x1; ++x) {
              if (m[x] == 0) continue;
              const uint32_t s = ScalePixelWide(L.shadowColor, m[x]);
              row[x] = row[x] == 0 ? s : DrawPixel(row[x], s);
            }
          }
        }
      }

      if (outerOneToOne) {
        const MaskSpan span = L.outer->RowSpan(y);
        const uint8_t* m = L.outer->Data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int32_t x = span.x0; x < span.x1; ++x) {
          const uint32_t c = m[x];
          if (c == 0) continue;
          row[x] = DrawPixel(row[x], c == 255 && outerOpaque ? L.outerColor
                                                             : ScalePixel(L.outerColor, c));
        }
      } else if (outerOn) {
        const MaskSpan span = L.stretch->Row(cursor, y, outerRow.data());
        for (int32_t x = span.x0; x < span.x1; ++x) {
          row[x] = DrawPixel(row[x], StretchedPixel(L.outerColor, outerRow[static_cast<size_t>(x)]));
        }
      }

      if (strokeOn) PaintRow(row, *L.stroke, y, L.strokeColor);
      if (faceOn) PaintRow(row, *L.fill, y, L.faceColor);

      if (straight) {
        for (int32_t x = 0; x < w; ++x) row[x] = platform::raster::ToStraight(row[x]);
      }
      std::memcpy(dest, row, static_cast<size_t>(w) * sizeof(uint32_t));
    }
  };

  const int32_t h = L.height;
  const int32_t middle = h / 2;
  RunBoth(threads_ == 2 && h >= 2, [&] { rows(L.bands[0], 0, middle); },
          [&] { rows(L.bands[1], middle, h); });
}

}  // namespace calligo::render
