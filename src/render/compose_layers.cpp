// The layer compositor: paints the text path into the target bitmap from the
// back to the front, background, shadow, outer stroke, stroke, face, and ends
// with the final blur over the whole picture.
//
// The layers are made as coverage (LayerStack): the fill mask serves the face
// and, blurred on one channel, the shadow, which lands at its offset; the
// outer stroke is stroked on a mask `radius` times smaller, under a world
// transform that scales the path down by the same factor, and stretched back
// over the target with the bicubic filter, which softens its edge without a
// blur pass. One pass then blends them all onto the target.

#include <optional>
#include <utility>

#include "engine/lum_text_base.h"
#include "platform/bitmap.h"
#include "platform/graphics.h"
#include "platform/path.h"
#include "render/layer_stack.h"
#include "render/painters.h"

namespace calligo {
namespace {

void ApplyQualitySettings(platform::Graphics& graphics) {
  graphics.SetTextRenderingHint(platform::TextRenderingHint::AntiAlias);
  graphics.SetSmoothingMode(platform::SmoothingMode::AntiAlias);
  graphics.SetInterpolationMode(platform::InterpolationMode::HighQualityBicubic);
}

// Blurs the whole bitmap; whatever scratch the effect kept from an earlier
// application is dropped first.
void ApplyBlur(BlurInfo& blur, platform::Bitmap& bitmap) {
  blur.effect.FreeAuxiliaryData();
  blur.effect.Apply(bitmap);
}

}  // namespace

void CLumTextBase::ComposeLayers(platform::Path* textPath, platform::Graphics* graphics,
                                 platform::Bitmap* bitmap, int32_t drawBackground,
                                 int32_t applyFinalBlur, StyleInfo* styleOverride,
                                 FontInfo* fontOverride) {
  if (textPath == nullptr) return;
  if (graphics == nullptr || bitmap == nullptr || styleInfo == nullptr) return;
  const FontInfo* font = fontOverride != nullptr ? fontOverride : fontInfo;
  if (font == nullptr) return;

  StyleInfo& style = styleOverride != nullptr ? *styleOverride : *styleInfo;
  const platform::RectF canvas{0.0f, 0.0f, static_cast<float>(canvasWidth),
                               static_cast<float>(canvasHeight)};
  // The background painter keeps the canvas rectangle in the layer's path;
  // the pass below paints it.
  if (style.background.paint.enabled != 0 && drawBackground != 0) {
    render::PaintBackgroundSolid(nullptr, canvas, style.background);
  }

  ApplyQualitySettings(*graphics);

  render::LayerRequest request;
  request.width = bitmap->Width();
  request.height = bitmap->Height();
  request.drawBackground = drawBackground != 0;
  request.canvasWidth = canvasWidth;
  request.canvasHeight = canvasHeight;
  request.fontSize = font->size;
  const std::optional<render::LayerStack> layers =
      render::LayerStack::Build(*textPath, style, request);
  if (layers && bitmap->Pixels() != nullptr) {
    layers->BlendOnto(bitmap->Pixels(), static_cast<size_t>(bitmap->Width()) * sizeof(uint32_t));
  }

  if (applyFinalBlur != 0 && layoutInfo != nullptr) {
    ApplyBlur(layoutInfo->finalBlur, *bitmap);
  }
}

}  // namespace calligo
