#include "reference_painter.h"

#include "platform/bitmap.h"
#include "platform/graphics.h"
#include "platform/paint.h"
#include "render/layer_math.h"

namespace calligo::testing {

std::vector<uint32_t> PaintSolidLayers(const platform::Path& path, const StyleInfo& style,
                                       int32_t fontSize, int32_t width, int32_t height) {
  auto bitmap = platform::Bitmap::Create(width, height);
  if (!bitmap) return {};
  platform::Graphics graphics = platform::Graphics::FromImage(&*bitmap);
  if (style.background.paint.enabled != 0) {
    platform::Path canvas(platform::FillMode::Alternate);
    canvas.AddRectangle({0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)});
    graphics.FillPath(platform::SolidBrush(style.background.paint.color), canvas);
  }
  if (style.stroke.paint.enabled != 0) {
    platform::Pen pen(style.stroke.paint.color, render::LayerLength(style.stroke.paint.width, fontSize));
    pen.SetLineJoin(platform::LineJoin::Round);
    graphics.DrawPath(pen, path);
  }
  if (style.face.paint.enabled != 0 && style.face.hollow == 0) {
    graphics.FillPath(platform::SolidBrush(style.face.paint.color), path);
  }
  return {bitmap->Pixels(), bitmap->Pixels() + static_cast<size_t>(width) * height};
}

}  // namespace calligo::testing
