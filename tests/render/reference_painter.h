#pragma once
// The reference painter: each layer painted on its own, in turn, with the
// platform's fill and pen onto a bitmap, the way a picture is painted by
// hand. The compositor, which blends every layer in one pass from coverage
// masks, is held to it.

#include <cstdint>
#include <vector>

#include "platform/path.h"
#include "request/style_info.h"

namespace calligo::testing {

// The background over the whole width x height canvas, then the stroke
// (centred, round joins, LayerLength(width, fontSize) wide), then the face,
// each in its colour where it is switched on, onto a transparent bitmap.
// Premultiplied pixels; empty when no bitmap could be made.
std::vector<uint32_t> PaintSolidLayers(const platform::Path& path, const StyleInfo& style,
                                       int32_t fontSize, int32_t width, int32_t height);

}  // namespace calligo::testing
