#include "render/picture.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/lum_text_base.h"
#include "platform/checked.h"
#include "platform/path.h"
#include "render/glyph_paths.h"
#include "render/painters.h"

namespace calligo::render {

void Picture::WriteStraight(uint8_t* dest, size_t strideBytes) const {
  if (dest == nullptr || !platform::BitmapSizeAllowed(width_, height_)) return;
  if (blurred_) {
    blurred_->CopyStraightArgb(dest, strideBytes);
    return;
  }
  if (layers_) {
    layers_->WriteStraight(dest, strideBytes);
    return;
  }
  constexpr uint32_t kTransparent = 0x00FFFFFFu;
  for (int32_t y = 0; y < height_; ++y) {
    uint8_t* row = dest + static_cast<size_t>(y) * strideBytes;
    for (int32_t x = 0; x < width_; ++x) std::memcpy(row + 4 * x, &kTransparent, 4);
  }
}

// The road of Render and ComposeLayers (drawBackground and applyFinalBlur
// set, no overrides) onto a transparent canvas.
Picture RenderPicture(CLumTextBase& engine, std::u16string preparedText, int32_t width,
                      int32_t height) {
  Picture picture;
  if (!platform::BitmapSizeAllowed(width, height)) return picture;
  picture.width_ = width;
  picture.height_ = height;
  if (engine.fontInfo == nullptr || engine.styleInfo == nullptr) return picture;

  const platform::Path textPath = BuildTextPath(engine, preparedText);
  StyleInfo& style = *engine.styleInfo;
  if (style.background.paint.enabled != 0) {
    const platform::RectF canvas{0.0f, 0.0f, static_cast<float>(engine.canvasWidth),
                                 static_cast<float>(engine.canvasHeight)};
    PaintBackgroundSolid(nullptr, canvas, style.background);
  }
  LayerRequest request;
  request.width = width;
  request.height = height;
  request.drawBackground = true;
  request.canvasWidth = engine.canvasWidth;
  request.canvasHeight = engine.canvasHeight;
  request.fontSize = engine.fontInfo->size;
  picture.layers_ = LayerStack::Build(textPath, style, request);
  picture.complete_ = picture.layers_ && picture.layers_->Complete();

  if (engine.layoutInfo != nullptr) {
    platform::BlurEffect& finalBlur = engine.layoutInfo->finalBlur.effect;
    finalBlur.FreeAuxiliaryData();
    if (finalBlur.Radius() != 0.0f) {
      // The blur needs the whole composited canvas first.
      picture.blurred_ = platform::Bitmap::Create(width, height);
      if (!picture.blurred_) picture.complete_ = false;
      if (picture.blurred_) {
        if (picture.layers_) {
          picture.layers_->BlendOnto(picture.blurred_->Pixels(),
                                     static_cast<size_t>(width) * sizeof(uint32_t));
        }
        finalBlur.Apply(*picture.blurred_);
      }
      picture.layers_.reset();
    }
  }
  return picture;
}

}  // namespace calligo::render
