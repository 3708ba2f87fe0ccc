#include "render/layer_stack.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/bitmap.h"
#include "platform/blur_effect.h"
#include "platform/checked.h"
#include "platform/paint.h"
#include "platform/path.h"
#include "platform/raster/pixel.h"

namespace calligo::render {
namespace {

using platform::AlphaMask;
using platform::MaskSpan;
using platform::raster::BlendOver;
using platform::raster::ScalePixel;
using platform::raster::ScalePixelWide;

// The colour a painter puts down: premultiplied; 0 when it paints nothing.
uint32_t PaintColor(const PaintInfo& paint) {
  const uint32_t c = platform::Premultiply(paint.color);
  return (c >> 24) == 0 ? 0u : c;
}

// A solid colour through 8-bit coverage, as a fill blends it.
inline uint32_t PaintCoverage(uint32_t dst, uint32_t color, uint32_t c, bool opaque) {
  if (c == 0) return dst;
  if (c == 255 && opaque) return color;
  return BlendOver(ScalePixel(color, c), dst);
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

MaskSpan Intersect(MaskSpan a, MaskSpan b) {
  return {std::max(a.x0, b.x0), std::min(a.x1, b.x1)};
}

MaskSpan Union(MaskSpan a, MaskSpan b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.x0, b.x0), std::max(a.x1, b.x1)};
}

struct FreeWords {
  void operator()(uint16_t* p) const { std::free(p); }
};

// Runs `first` here and `second` on a thread of its own when `parallel`
// (or here after `first` when no thread can be started).
template <class A, class B>
void RunBoth(bool parallel, A&& first, B&& second) {
  std::thread worker;
  if (parallel) {
    try {
      worker = std::thread(second);
    } catch (const std::system_error&) {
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
  std::unique_ptr<uint16_t[], FreeWords> shadow;

  // Outer stroke: its reduced mask, stretched over the target.
  uint32_t outerColor = 0;
  std::optional<AlphaMask> outer;
  std::optional<platform::raster::MaskStretch> stretch;

  uint32_t strokeColor = 0;
  std::optional<AlphaMask> stroke;

  uint32_t faceColor = 0;
  std::optional<AlphaMask> fill;  // the face's and the shadow's coverage
  bool paintFace = false;
};

LayerStack::LayerStack(std::unique_ptr<Layers> layers)
    : layers_(std::move(layers)), width_(layers_->width), height_(layers_->height) {}
LayerStack::LayerStack(LayerStack&&) noexcept = default;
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
    if (!L.fill) return;
    platform::FillPathMask(*L.fill, textPath, platform::Matrix::Identity());
    if (!window) return;
    const size_t count = static_cast<size_t>(window->width) * static_cast<size_t>(window->height);
    L.shadow.reset(static_cast<uint16_t*>(std::malloc(count * sizeof(uint16_t))));
    if (!L.shadow) return;
    platform::BlurEffect& blur = shadowLayer.blur.effect;
    blur.FreeAuxiliaryData();
    if (blur.ApplyWide(*L.fill, window->x, window->y, window->width, window->height,
                       L.shadow.get()) != platform::Status::Ok) {
      L.shadow.reset();
      return;
    }
    L.window = *window;
  };

  // The stroke, and the outer stroke on its reduced mask under a world
  // transform that scales the path down by the radius.
  auto strokes = [&] {
    if (reduced) {
      L.outer = AlphaMask::Create(reduced->width, reduced->height);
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
      if (L.stroke) {
        platform::Pen pen(0xFF000000, LayerLength(strokeLayer.paint.width, request.fontSize));
        pen.SetLineJoin(platform::LineJoin::Round);
        platform::StrokePathMask(*L.stroke, textPath, pen, platform::Matrix::Identity());
      }
    }
  };

  RunBoth(threads == 2 && (L.paintFace || window) && (reduced || paintStroke), fillAndShadow,
          strokes);
  if (!L.paintFace) {
    // The fill served only the shadow, which now has its own copy.
    L.fill.reset();
  }
  LayerStack stack(std::move(layers));
  stack.threads_ = threads;
  return stack;
}

void LayerStack::BlendOnto(uint32_t* pixels, size_t strideBytes) const {
  Composite(pixels, strideBytes, false);
}

void LayerStack::WriteStraight(uint32_t* dest, size_t strideBytes) const {
  Composite(dest, strideBytes, true);
}

void LayerStack::Composite(uint32_t* pixels, size_t strideBytes, bool straight) const {
  if (pixels == nullptr || !layers_) return;
  const Layers& L = *layers_;
  const int32_t w = L.width;

  const bool shadowOn = L.shadow != nullptr;
  const bool outerOn = L.stretch.has_value();
  const bool outerOneToOne = outerOn && L.stretch->OneToOne();
  const bool strokeOn = L.stroke.has_value();
  const bool faceOn = L.paintFace && L.fill.has_value();
  const bool outerOpaque = (L.outerColor >> 24) == 255;
  const bool strokeOpaque = (L.strokeColor >> 24) == 255;
  const bool faceOpaque = (L.faceColor >> 24) == 255;
  const bool bgOpaque = (L.background >> 24) == 255;
  const uint32_t straightBackground = platform::Unpremultiply(L.background);
  // Canvas column x of the shadow's window column 0.
  const int64_t shadowX = int64_t{L.window.x} + L.offset.dx;
  const int64_t shadowY = int64_t{L.window.y} + L.offset.dy;

  auto rows = [&](int32_t y0, int32_t y1) {
    platform::raster::MaskStretch::Cursor cursor;
    std::vector<float> outerRow(outerOn && !outerOneToOne ? static_cast<size_t>(w) : 0);
    for (int32_t y = y0; y < y1; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                                  static_cast<size_t>(y) * strideBytes);
      const bool bgRow = L.background != 0 && y < L.bgBottom;
      const int32_t bgRight = bgRow ? L.bgRight : 0;

      MaskSpan shadowSpan;
      const uint16_t* shadowRow = nullptr;
      if (shadowOn) {
        const int64_t wy = int64_t{y} - shadowY;
        if (wy >= 0 && wy < L.window.height) {
          const int64_t x0 = std::max<int64_t>(shadowX, 0);
          const int64_t x1 = std::min<int64_t>(shadowX + L.window.width, w);
          if (x0 < x1) {
            shadowSpan = {static_cast<int32_t>(x0), static_cast<int32_t>(x1)};
            // Indexed by canvas column.
            shadowRow = L.shadow.get() + wy * L.window.width - shadowX;
          }
        }
      }
      MaskSpan outerSpan;
      const uint8_t* outerMask = nullptr;
      if (outerOneToOne) {
        outerSpan = L.outer->RowSpan(y);
        outerMask = L.outer->Data() + static_cast<size_t>(y) * static_cast<size_t>(w);
      } else if (outerOn) {
        outerSpan = L.stretch->Row(cursor, y, outerRow.data());
      }
      MaskSpan strokeSpan;
      const uint8_t* strokeMask = nullptr;
      if (strokeOn) {
        strokeSpan = L.stroke->RowSpan(y);
        strokeMask = L.stroke->Data() + static_cast<size_t>(y) * static_cast<size_t>(w);
      }
      MaskSpan faceSpan;
      const uint8_t* faceMask = nullptr;
      if (faceOn) {
        faceSpan = L.fill->RowSpan(y);
        faceMask = L.fill->Data() + static_cast<size_t>(y) * static_cast<size_t>(w);
      }
      MaskSpan inked = Union(Union(shadowSpan, outerSpan), Union(strokeSpan, faceSpan));
      inked = Intersect(inked, {0, w});
      if (inked.Empty()) inked = {w, w};

      // What lies below the layers: the background over the canvas.
      auto base = [&](int32_t x) -> uint32_t {
        if (straight) return x < bgRight ? L.background : 0u;
        if (x >= bgRight) return row[x];
        return bgOpaque ? L.background : BlendOver(L.background, row[x]);
      };
      // Columns no layer reaches.
      auto plain = [&](int32_t from, int32_t to) {
        if (from >= to) return;
        if (straight) {
          const int32_t split = std::clamp(bgRight, from, to);
          std::fill(row + from, row + split, straightBackground);
          std::fill(row + split, row + to, 0x00FFFFFFu);
        } else {
          for (int32_t x = from; x < std::min(to, bgRight); ++x) row[x] = base(x);
        }
      };
      plain(0, inked.x0);
      for (int32_t x = inked.x0; x < inked.x1; ++x) {
        uint32_t px = base(x);
        if (x >= shadowSpan.x0 && x < shadowSpan.x1) {
          px = DrawPixel(px, ScalePixelWide(L.shadowColor, shadowRow[x]));
        }
        if (x >= outerSpan.x0 && x < outerSpan.x1) {
          if (outerOneToOne) {
            const uint32_t c = outerMask[x];
            if (c != 0) {
              px = DrawPixel(px, c == 255 && outerOpaque ? L.outerColor
                                                         : ScalePixel(L.outerColor, c));
            }
          } else {
            px = DrawPixel(px, StretchedPixel(L.outerColor, outerRow[static_cast<size_t>(x)]));
          }
        }
        if (x >= strokeSpan.x0 && x < strokeSpan.x1) {
          px = PaintCoverage(px, L.strokeColor, strokeMask[x], strokeOpaque);
        }
        if (x >= faceSpan.x0 && x < faceSpan.x1) {
          px = PaintCoverage(px, L.faceColor, faceMask[x], faceOpaque);
        }
        row[x] = straight ? platform::Unpremultiply(px) : px;
      }
      plain(inked.x1, w);
    }
  };

  const int32_t h = L.height;
  const int32_t middle = h / 2;
  RunBoth(threads_ == 2 && h >= 2, [&] { rows(0, middle); }, [&] { rows(middle, h); });
}

}  // namespace calligo::render
