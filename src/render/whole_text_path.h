#pragma once
// Whole-text mode's outlines: the text laid out as it was measured, its
// frame's corner at the margin, scaled by a fit mode about that corner so the
// margin stays whole on every side.

#include "engine/lum_text_base.h"
#include "platform/path.h"
#include "request/font_info.h"
#include "request/layout_info.h"

namespace calligo::render {

// Appends the measured whole text's outlines, set as it was measured
// (`measured.wholeText`), to `path`.
void AddWholeTextPath(const MeasuredText& measured, const FontInfo& font, const LayoutInfo& layout,
                      platform::Path& path);

}  // namespace calligo::render
