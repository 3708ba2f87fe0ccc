// Building the layers' coverage: the text path scanned once per shape into
// an 8-bit mask (fill, stroke, outer stroke on its reduced mask) and the
// shadow blurred from the fill; layer_stack.cpp composites them.

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/bitmap.h"
#include "platform/blur_effect.h"
#include "platform/checked.h"
#include "platform/paint.h"
#include "platform/path.h"
#include "platform/raster/workers.h"
#include "render/layer_parts.h"

namespace calligo::render {
namespace {

using platform::AlphaMask;

// The colour a painter puts down: premultiplied; 0 when it paints nothing.
uint32_t PaintColor(const PaintInfo& paint) {
  const uint32_t c = platform::Premultiply(paint.color);
  return (c >> 24) == 0 ? 0u : c;
}

}  // namespace

LayerStack::LayerStack(std::unique_ptr<Layers> layers)
    : layers_(std::move(layers)), width_(layers_->width), height_(layers_->height) {}
LayerStack::LayerStack(LayerStack&&) noexcept = default;
bool LayerStack::Complete() const { return layers_ && layers_->complete; }
LayerStack& LayerStack::operator=(LayerStack&&) noexcept = default;
LayerStack::~LayerStack() = default;

std::optional<LayerStack> LayerStack::Build(const platform::Path& textPath, const StyleInfo& style,
                                            const LayerRequest& request) {
  const int32_t w = request.width, h = request.height;
  if (!platform::BitmapSizeAllowed(w, h)) return std::nullopt;
  auto layers = std::make_unique<Layers>();
  Layers& L = *layers;
  L.width = w;
  L.height = h;

  if (style.background.paint.enabled != 0) {
    L.background = PaintColor(style.background.paint);
    L.bgRight = std::clamp(request.canvasWidth, 0, w);
    L.bgBottom = std::clamp(request.canvasHeight, 0, h);
  }

  const bool emptyPath = textPath.IsEmpty();
  const FaceLayer& face = style.face;
  L.faceColor = face.paint.enabled != 0 && face.hollow == 0 ? PaintColor(face.paint) : 0;
  L.paintFace = L.faceColor != 0 && !emptyPath;

  const ShadowLayer& shadowLayer = style.shadow;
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
    // An effect of the record's parameters, so that the record is only read.
    platform::BlurEffect blur;
    blur.SetParameters(shadowLayer.blur.effect.Radius(), shadowLayer.blur.effect.ExpandEdge());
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
    workers.Wait();
    // A layer whose work ran out of memory is incomplete.
    if (workers.Failed()) L.complete = false;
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

}  // namespace calligo::render
