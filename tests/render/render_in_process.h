#pragma once
// A whole request drawn in process, in the host's order of engine calls, for
// tests that look at finished pictures.

#include <optional>
#include <string>

#include "golden_image.h"
#include "request/font_info.h"
#include "request/layout_info.h"
#include "request/style_info.h"

namespace calligo::testing {

struct Request {
  std::u16string text;
  FontInfo font;
  StyleInfo style;
  LayoutInfo layout;
};

// Horizontal or vertical character mode and horizontal whole-text mode (the
// host clears `vertical` for whole text, which this does in `r` too).
// Nothing when the canvas has no area.
std::optional<Image> RenderInProcess(Request& r);

}  // namespace calligo::testing
