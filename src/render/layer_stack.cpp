#include "render/layer_stack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "platform/bitmap.h"
#include "platform/blur_effect.h"
#include "platform/checked.h"
#include "platform/paint.h"
#include "platform/path.h"
#include "platform/raster/composite.h"
#include "platform/raster/pixel.h"
#include "platform/raster/workers.h"
#include "platform/zeroed_pages.h"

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

// The colour a painter puts down: premultiplied; 0 when it paints nothing.
uint32_t PaintColor(const PaintInfo& paint) {
  const uint32_t c = platform::Premultiply(paint.color);
  return (c >> 24) == 0 ? 0u : c;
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

// Runs `first` here and `second` on a thread of its own when `parallel`
// (or here after `first` when no thread can be started).
template <class A, class B>
void RunBoth(bool parallel, A&& first, B&& second) {
  std::thread worker;
  if (parallel) {
    try {
      worker = std::thread(second);
    } catch (const std::exception&) {
      // No thread (no memory or no resources): the work is done here.
    }
  }
  first();
  if (worker.joinable()) {
    worker.join();
  } else {
    second();
  }
}

}  // namespace

struct LayerStack::Layers {
  int32_t width = 0, height = 0;

  // Background: the rectangle [0, bgRight) x [0, bgBottom).
  uint32_t background = 0;
  int32_t bgRight = 0, bgBottom = 0;

  // Shadow: coverage in 8.8 over the window, landing at window + offset.
  uint32_t shadowColor = 0;
  PixelRect window;
  PixelOffset offset;
  std::optional<platform::ZeroedPages> shadowMemory;
  const uint16_t* shadow = nullptr;

  // Outer stroke: its reduced mask, stretched over the target.
  uint32_t outerColor = 0;
  std::optional<AlphaMask> outer;
  std::optional<platform::raster::MaskStretch> stretch;

  uint32_t strokeColor = 0;
  std::optional<AlphaMask> stroke;

  uint32_t faceColor = 0;
  std::optional<AlphaMask> fill;  // the face's and the shadow's coverage
  bool paintFace = false;

  // What each of the pass's threads works in, made with the layers so that
  // the pass itself allocates nothing.
  struct Band {
    platform::raster::MaskStretch::Cursor cursor;
    std::vector<float> outerRow;  // the outer stroke's coverage of one row
  };
  mutable Band bands[2];
  // False when memory ran out for a layer that paints.
  bool complete = true;
};

LayerStack::LayerStack(std::unique_ptr<Layers> layers)
    : layers_(std::move(layers)), width_(layers_->width), height_(layers_->height) {}
LayerStack::LayerStack(LayerStack&&) noexcept = default;
bool LayerStack::Complete() const { return layers_ && layers_->complete; }
LayerStack& LayerStack::operator=(LayerStack&&) noexcept = default;
LayerStack::~LayerStack() = default;

std::optional<LayerStack> LayerStack::Build(const platform::Path& textPath, StyleInfo& style,
                                            const LayerRequest& request) {
  const int32_t w = request.width, h = request.height;
  if (!platform::BitmapSizeAllowed(w, h)) return std::nullopt;
  auto layers = std::make_unique<Layers>();
  Layers& L = *layers;
  L.width = w;
  L.height = h;

  if (style.background.paint.enabled != 0 && request.drawBackground) {
    L.background = PaintColor(style.background.paint);
    L.bgRight = std::clamp(request.canvasWidth, 0, w);
    L.bgBottom = std::clamp(request.canvasHeight, 0, h);
  }

  const bool emptyPath = textPath.IsEmpty();
  const FaceLayer& face = style.face;
  L.faceColor = face.paint.enabled != 0 && face.hollow == 0 ? PaintColor(face.paint) : 0;
  L.paintFace = L.faceColor != 0 && !emptyPath;

  ShadowLayer& shadowLayer = style.shadow;
  std::optional<PixelRect> window;
  if (shadowLayer.paint.enabled != 0 && shadowLayer.paint.width != 0) {
    L.shadowColor = PaintColor(shadowLayer.paint);
    const auto offset = ShadowOffset(shadowLayer.paint.width, request.fontSize, shadowLayer.angle);
    if (offset && L.shadowColor != 0 && !emptyPath) {
      L.offset = *offset;
      window = ShadowWindow(textPath.ControlBounds(), w, h, *offset,
                            shadowLayer.blur.effect.Radius());
    }
  }

  const OuterStrokeLayer& outerLayer = style.outerStroke;
  std::optional<PixelSize> reduced;
  if (outerLayer.paint.enabled != 0 && outerLayer.paint.width != 0 && !emptyPath) {
    L.outerColor = PaintColor(outerLayer.paint);
    if (L.outerColor != 0) reduced = ReducedSize(w, h, outerLayer.blur.radius);
  }
  const StrokeLayer& strokeLayer = style.stroke;
  const bool paintStroke = strokeLayer.paint.enabled != 0 && strokeLayer.paint.width != 0 &&
                           !emptyPath && (L.strokeColor = PaintColor(strokeLayer.paint)) != 0;

  const int threads = request.threads != 0 ? std::clamp(request.threads, 1, 2)
                      : int64_t{w} * h >= kTwoThreadsFrom ? 2
                                                          : 1;

  // The fill and the shadow's blur.
  auto fillAndShadow = [&] {
    if (!L.paintFace && !window) return;
    L.fill = AlphaMask::Create(w, h);
    if (!L.fill) {
      L.complete = false;
      return;
    }
    platform::FillPathMask(*L.fill, textPath, platform::Matrix::Identity());
    if (!window) return;
    const size_t count = static_cast<size_t>(window->width) * static_cast<size_t>(window->height);
    L.shadowMemory = platform::ZeroedPages::Allocate(count * sizeof(uint16_t));
    if (!L.shadowMemory) {
      L.complete = false;
      return;
    }
    auto* shadow = static_cast<uint16_t*>(L.shadowMemory->Data());
    platform::BlurEffect& blur = shadowLayer.blur.effect;
    blur.FreeAuxiliaryData();
    if (blur.ApplyWide(*L.fill, window->x, window->y, window->width, window->height, shadow) !=
        platform::Status::Ok) {
      return;
    }
    L.shadow = shadow;
    L.window = *window;
  };

  // The stroke, and the outer stroke on its reduced mask under a world
  // transform that scales the path down by the radius.
  auto strokes = [&](platform::raster::Workers* workers) {
    if (reduced) {
      L.outer = AlphaMask::Create(reduced->width, reduced->height);
      if (!L.outer) L.complete = false;
      if (L.outer) {
        const float inverse = 1.0f / outerLayer.blur.radius;
        platform::Pen pen(0xFF000000, LayerLength(outerLayer.paint.width, request.fontSize));
        pen.SetLineJoin(platform::LineJoin::Round);
        platform::StrokePathMask(*L.outer, textPath, pen,
                                 platform::Matrix::Scale(inverse, inverse));
        L.stretch.emplace(*L.outer, w, h);
      }
    }
    if (paintStroke) {
      L.stroke = AlphaMask::Create(w, h);
      if (!L.stroke) L.complete = false;
      if (L.stroke) {
        platform::Pen pen(0xFF000000, LayerLength(strokeLayer.paint.width, request.fontSize));
        pen.SetLineJoin(platform::LineJoin::Round);
        platform::StrokePathMask(*L.stroke, textPath, pen, platform::Matrix::Identity(), workers);
      }
    }
  };

  {
    platform::raster::Workers workers(threads);
    workers.Submit(fillAndShadow);
    strokes(&workers);
  }
  for (Layers::Band& band : L.bands) {
    if (L.stretch && !L.stretch->OneToOne()) {
      band.outerRow.resize(static_cast<size_t>(w));
      L.stretch->Prepare(band.cursor);
    }
  }
  if (!L.paintFace) {
    // The fill served only the shadow, which now has its own copy.
    L.fill.reset();
  }
  LayerStack stack(std::move(layers));
  stack.threads_ = threads;
  return stack;
}

void LayerStack::BlendOnto(uint32_t* pixels, size_t strideBytes) const {
  Composite(reinterpret_cast<uint8_t*>(pixels), strideBytes, false);
}

void LayerStack::WriteStraight(uint8_t* dest, size_t strideBytes) const {
  Composite(dest, strideBytes, true);
}

void LayerStack::Composite(uint8_t* pixels, size_t strideBytes, bool straight) const {
  if (pixels == nullptr || !layers_) return;
  const Layers& L = *layers_;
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

  // Blended onto premultiplied pixels, each row is built in place, layer
  // after layer over the columns the layer reaches.
  auto rows = [&](Layers::Band& band, int32_t y0, int32_t y1) {
    platform::raster::MaskStretch::Cursor& cursor = band.cursor;
    std::vector<float>& outerRow = band.outerRow;
    for (int32_t y = y0; y < y1; ++y) {
      uint8_t* dest = pixels + static_cast<size_t>(y) * strideBytes;
      if (straight) {
        straightRow(band, y, dest);
        continue;
      }
      uint32_t* row = reinterpret_cast<uint32_t*>(dest);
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
