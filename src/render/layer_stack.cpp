// The compositing pass: the layers' coverage (built in layer_masks.cpp)
// blended back to front, band by band, over a transparent canvas, and
// written out once in the pixel form asked for: straight rows through the
// compositing kernel, premultiplied rows built in place.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/raster/composite.h"
#include "platform/raster/pixel.h"
#include "render/layer_parts.h"

namespace calligo::render {
namespace {

using platform::AlphaMask;
using platform::MaskSpan;
using platform::raster::BlendOver;
using platform::raster::DrawPixel;
using platform::raster::PaintCoverage;
using platform::raster::ScalePixel;
using platform::raster::ScalePixelWide;
using platform::raster::StretchedPixel;

// Full coverage in the blur's 8.8 fixed point.
constexpr uint32_t kCoverageOne = 255 * 256;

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
  const bool bgOpaque = (L.background >> 24) == 255;
  // Canvas column x of the shadow's window column 0.
  const int64_t shadowX = int64_t{L.window.x} + L.offset.dx;
  const int64_t shadowY = int64_t{L.window.y} + L.offset.dy;

  // A row of straight output: the layers' coverage of the row handed to the
  // compositing kernel, which writes each pixel once.
  auto straightRow = [&](Layers::Band& band, int32_t y, uint8_t* dest) {
    platform::raster::LayerRow row;
    row.width = L.width;
    if (L.background != 0 && y < L.bgBottom) {
      row.background = L.background;
      row.backgroundRight = L.bgRight;
    }
    if (shadowOn) {
      const int64_t wy = int64_t{y} - shadowY;
      const int64_t x0 = std::max<int64_t>(shadowX, 0);
      const int64_t x1 = std::min<int64_t>(shadowX + L.window.width, L.width);
      if (wy >= 0 && wy < L.window.height && x0 < x1) {
        row.shadow = L.shadow + wy * L.window.width - shadowX;
        row.shadowX0 = static_cast<int32_t>(x0);
        row.shadowX1 = static_cast<int32_t>(x1);
        row.shadowColor = L.shadowColor;
      }
    }
    if (L.stretch) {
      row.outerColor = L.outerColor;
      if (L.stretch->OneToOne()) {
        const MaskSpan span = L.outer->RowSpan(y);
        row.outer = L.outer->Data() + static_cast<size_t>(y) * static_cast<size_t>(L.width);
        row.outerX0 = span.x0;
        row.outerX1 = span.x1;
      } else {
        const MaskSpan span = L.stretch->Row(band.cursor, y, band.outerRow.data());
        row.outerStretched = band.outerRow.data();
        row.outerX0 = span.x0;
        row.outerX1 = span.x1;
      }
    }
    const size_t offset = static_cast<size_t>(y) * static_cast<size_t>(L.width);
    if (L.stroke) {
      row.stroke = L.stroke->Data() + offset;
      row.strokeColor = L.strokeColor;
    }
    if (L.paintFace && L.fill) {
      row.face = L.fill->Data() + offset;
      row.faceColor = L.faceColor;
    }
    platform::raster::CompositeRowStraight(row, dest);
  };

  // Premultiplied, each row is built in place, layer after layer over the
  // columns the layer reaches.
  auto rows = [&](Layers::Band& band, int32_t y0, int32_t y1) {
    platform::raster::MaskStretch::Cursor& cursor = band.cursor;
    std::vector<float>& outerRow = band.outerRow;
    for (int32_t y = y0; y < y1; ++y) {
      uint8_t* dest = pixels + static_cast<size_t>(y) * strideBytes;
      if (straight) {
        straightRow(band, y, dest);
        continue;
      }
      // Premultiplied output is built in place over a transparent row.
      uint32_t* row = reinterpret_cast<uint32_t*>(dest);
      std::fill(row, row + w, 0u);
      const int32_t bgRight = L.background != 0 && y < L.bgBottom ? L.bgRight : 0;

      // What lies below the layers: the background over the canvas.
      if (bgOpaque) {
        std::fill(row, row + bgRight, L.background);
      } else {
        for (int32_t x = 0; x < bgRight; ++x) row[x] = BlendOver(L.background, row[x]);
      }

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

    }
  };

  const int32_t h = L.height;
  const int32_t middle = h / 2;
  RunBoth(threads_ == 2 && h >= 2, [&] { rows(L.bands[0], 0, middle); },
          [&] { rows(L.bands[1], middle, h); });
}

}  // namespace calligo::render
