#include "render/picture.h"

#include <cstring>

#include "platform/checked.h"
#include "platform/path.h"
#include "render/glyph_paths.h"

namespace calligo::render {

void Picture::Write(uint8_t* dest, size_t strideBytes, PixelForm form) const {
  if (dest == nullptr || !platform::BitmapSizeAllowed(width_, height_)) return;
  if (blurred_) {
    if (form == PixelForm::kStraight) {
      blurred_->CopyStraightArgb(dest, strideBytes);
      return;
    }
    const size_t rowBytes = static_cast<size_t>(width_) * sizeof(uint32_t);
    for (int32_t y = 0; y < height_; ++y) {
      std::memcpy(dest + static_cast<size_t>(y) * strideBytes,
                  blurred_->Pixels() + static_cast<size_t>(y) * static_cast<size_t>(width_),
                  rowBytes);
    }
    return;
  }
  if (layers_) {
    layers_->Write(dest, strideBytes, form);
    return;
  }
  const uint32_t transparent = form == PixelForm::kStraight ? 0x00FFFFFFu : 0u;
  for (int32_t y = 0; y < height_; ++y) {
    uint8_t* row = dest + static_cast<size_t>(y) * strideBytes;
    for (int32_t x = 0; x < width_; ++x) std::memcpy(row + 4 * x, &transparent, 4);
  }
}

Picture ComposeLayers(const platform::Path& textPath, const LayerRequest& request,
                      const StyleInfo& style, const platform::BlurEffect& finalBlur) {
  Picture picture;
  const int32_t width = request.width, height = request.height;
  if (!platform::BitmapSizeAllowed(width, height)) return picture;
  picture.width_ = width;
  picture.height_ = height;
  picture.layers_ = LayerStack::Build(textPath, style, request);
  picture.complete_ = picture.layers_ && picture.layers_->Complete();
  if (finalBlur.Radius() == 0.0f) return picture;

  // The blur needs the whole composited canvas first.
  picture.blurred_ = platform::Bitmap::Create(width, height);
  if (!picture.blurred_) picture.complete_ = false;
  if (picture.blurred_) {
    if (picture.layers_) {
      picture.layers_->Write(reinterpret_cast<uint8_t*>(picture.blurred_->Pixels()),
                             static_cast<size_t>(width) * sizeof(uint32_t),
                             PixelForm::kPremultiplied);
    }
    platform::BlurEffect blur;
    blur.SetParameters(finalBlur.Radius(), finalBlur.ExpandEdge());
    blur.Apply(*picture.blurred_);
  }
  picture.layers_.reset();
  return picture;
}

Picture Render(const MeasuredText& measured, const FontInfo& font, const StyleInfo& style,
               const LayoutInfo& layout) {
  LayerRequest request;
  request.width = measured.canvas.width;
  request.height = measured.canvas.height;
  request.canvasWidth = measured.canvas.width;
  request.canvasHeight = measured.canvas.height;
  request.fontSize = font.size;
  if (!platform::BitmapSizeAllowed(request.width, request.height)) {
    return ComposeLayers(platform::Path(platform::FillMode::Winding), request, style,
                         layout.finalBlur.effect);
  }
  const platform::Path textPath = BuildTextPath(measured, font, layout);
  return ComposeLayers(textPath, request, style, layout.finalBlur.effect);
}

}  // namespace calligo::render
