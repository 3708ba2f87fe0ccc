// The layer compositor: paints the text path into the target bitmap from the
// back to the front, background, shadow, outer stroke, stroke, face, and ends
// with the final blur over the whole picture.
//
// Two layers are painted away from the target and then drawn onto it:
//  - the shadow is filled on a transparent bitmap of the target's size,
//    blurred there by the shadow's effect, and drawn 1:1 at its offset. Only
//    the window of that bitmap that can hold paint reaching the canvas is
//    kept in memory (ShadowWindow), with the same pixels as the whole one;
//  - the outer stroke is stroked on a bitmap `radius` times smaller, under a
//    world transform that scales the path down by the same factor, and that
//    bitmap is stretched back over the whole target with the bicubic filter,
//    which softens its edge without a blur pass.
// When the outer stroke's bitmap can hold the shadow's window, the shadow is
// painted in a window of that size and the bitmap is cleared and used again
// for the outer stroke rather than allocated afresh.

#include <optional>
#include <utility>

#include "engine/lum_text_base.h"
#include "platform/bitmap.h"
#include "platform/graphics.h"
#include "platform/path.h"
#include "render/layer_bitmap.h"
#include "render/layer_math.h"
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

platform::RectF WholeImage(const platform::Bitmap& bitmap) {
  return {0.0f, 0.0f, static_cast<float>(bitmap.Width()), static_cast<float>(bitmap.Height())};
}

// A transparent intermediate bitmap of the given size: the kept one when it
// already has that size (cleared), otherwise a new one that replaces it.
platform::Bitmap* TransparentBitmap(std::optional<render::LayerBitmap>& kept, int32_t width,
                                    int32_t height) {
  if (kept && kept->Image().Width() == width && kept->Image().Height() == height) {
    platform::Graphics::FromImage(&kept->Image()).Clear(0x00000000);
    return &kept->Image();
  }
  kept.reset();
  kept = render::LayerBitmap::Create(width, height);
  return kept ? &kept->Image() : nullptr;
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
  const int32_t fontSize = font->size;
  const platform::RectF target = WholeImage(*bitmap);

  if (style.background.paint.enabled != 0 && drawBackground != 0) {
    const platform::RectF canvas{0.0f, 0.0f, static_cast<float>(canvasWidth),
                                 static_cast<float>(canvasHeight)};
    render::PaintBackgroundSolid(graphics, canvas, style.background);
  }

  ApplyQualitySettings(*graphics);

  std::optional<render::LayerBitmap> scratch;

  ShadowLayer& shadow = style.shadow;
  OuterStrokeLayer& outer = style.outerStroke;
  const bool paintOuter = outer.paint.enabled != 0 && outer.paint.width != 0;
  const auto reduced =
      paintOuter ? render::ReducedSize(bitmap->Width(), bitmap->Height(), outer.blur.radius)
                 : std::nullopt;

  if (shadow.paint.enabled != 0 && shadow.paint.width != 0) {
    const auto offset = render::ShadowOffset(shadow.paint.width, fontSize, shadow.angle);
    auto window = offset && !textPath->IsEmpty()
                      ? render::ShadowWindow(textPath->ControlBounds(), bitmap->Width(),
                                             bitmap->Height(), *offset, shadow.blur.effect.Radius())
                      : std::nullopt;
    if (window && reduced) {
      window = render::GrowWindow(*window, *reduced, bitmap->Width(), bitmap->Height());
    }
    platform::Bitmap* layer =
        window ? TransparentBitmap(scratch, window->width, window->height) : nullptr;
    if (layer != nullptr) {
      platform::Graphics layerGraphics = platform::Graphics::FromImage(layer);
      layerGraphics.SetWorldTransform(platform::Matrix::Translate(-static_cast<float>(window->x),
                                                                  -static_cast<float>(window->y)));
      ApplyQualitySettings(layerGraphics);
      render::FillSolid(&layerGraphics, textPath, shadow.paint);
      ApplyBlur(shadow.blur, *layer);
      const platform::RectF dest{static_cast<float>(int64_t{window->x} + offset->dx),
                                 static_cast<float>(int64_t{window->y} + offset->dy),
                                 static_cast<float>(window->width),
                                 static_cast<float>(window->height)};
      graphics->DrawImage(*layer, dest, WholeImage(*layer));
    }
  }

  if (paintOuter) {
    const float radius = outer.blur.radius;
    platform::Bitmap* layer =
        reduced ? TransparentBitmap(scratch, reduced->width, reduced->height) : nullptr;
    if (layer != nullptr) {
      platform::Graphics layerGraphics = platform::Graphics::FromImage(layer);
      const float inverse = 1.0f / radius;
      layerGraphics.SetWorldTransform(platform::Matrix::Scale(inverse, inverse));
      ApplyQualitySettings(layerGraphics);
      render::StrokeSolid(&layerGraphics, textPath, outer.paint, fontSize);
      graphics->DrawImage(*layer, target, WholeImage(*layer));
    }
  }
  scratch.reset();

  const StrokeLayer& stroke = style.stroke;
  if (stroke.paint.enabled != 0 && stroke.paint.width != 0) {
    render::StrokeSolid(graphics, textPath, stroke.paint, fontSize);
  }

  const FaceLayer& face = style.face;
  if (face.paint.enabled != 0 && face.hollow == 0) {
    render::FillSolid(graphics, textPath, face.paint);
  }

  if (applyFinalBlur != 0 && layoutInfo != nullptr) {
    ApplyBlur(layoutInfo->finalBlur, *bitmap);
  }
}

}  // namespace calligo
