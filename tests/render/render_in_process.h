#pragma once
// A whole request drawn in process by the host's own road
// (render/request_road.h), for tests that look at finished pictures.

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
  records::RequestExtensions extensions;  // the trailer's settings
};

// Every mode, whole text included; the records are only read. Nothing when
// the canvas has no area.
std::optional<Image> RenderInProcess(const Request& r);

}  // namespace calligo::testing
