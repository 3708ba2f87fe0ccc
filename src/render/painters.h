#pragma once
// The solid painters: each puts one layer onto a graphics in the layer's
// single colour, in that graphics' world coordinates. They know nothing of
// layer order, intermediate bitmaps or blurs; the compositor decides those.
// A missing graphics or path, or a layer that is switched off, paints nothing.

#include <cstdint>

#include "platform/geometry.h"
#include "request/style_info.h"

namespace calligo::platform {
class Graphics;
class Path;
}  // namespace calligo::platform

namespace calligo::render {

// Fills `rect` in the background layer's colour. The layer's own path is
// reset to hold just that rectangle, and keeps it afterwards.
void PaintBackgroundSolid(platform::Graphics* graphics, const platform::RectF& rect,
                          BackgroundLayer& layer);

// Fills the inside of `path` (by the path's own fill rule) in the layer's colour.
void FillSolid(platform::Graphics* graphics, const platform::Path* path, const PaintInfo& layer);

// Strokes `path` with a centred, round-joined pen of LayerLength(layer.width,
// fontSize) world units in the layer's colour.
void StrokeSolid(platform::Graphics* graphics, const platform::Path* path, const PaintInfo& layer,
                 int32_t fontSize);

}  // namespace calligo::render
