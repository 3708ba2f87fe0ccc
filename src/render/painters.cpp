#include "render/painters.h"

#include "platform/graphics.h"
#include "platform/paint.h"
#include "platform/path.h"
#include "render/layer_math.h"

namespace calligo::render {

void PaintBackgroundSolid(platform::Graphics* graphics, const platform::RectF& rect,
                          BackgroundLayer& layer) {
  if (layer.paint.enabled == 0) return;
  layer.path.Reset();
  layer.path.AddRectangle(rect);
  if (graphics == nullptr) return;
  const platform::SolidBrush brush(layer.paint.color);
  graphics->FillPath(brush, layer.path);
}

void FillSolid(platform::Graphics* graphics, const platform::Path* path, const PaintInfo& layer) {
  if (graphics == nullptr || path == nullptr || layer.enabled == 0) return;
  const platform::SolidBrush brush(layer.color);
  graphics->FillPath(brush, *path);
}

void StrokeSolid(platform::Graphics* graphics, const platform::Path* path, const PaintInfo& layer,
                 int32_t fontSize) {
  if (graphics == nullptr || path == nullptr || layer.enabled == 0) return;
  platform::Pen pen(layer.color, LayerLength(layer.width, fontSize));
  pen.SetLineJoin(platform::LineJoin::Round);
  graphics->DrawPath(pen, *path);
}

}  // namespace calligo::render
