#include "engine/canvas.h"

#include <cmath>
#include <limits>

#include "platform/checked.h"

namespace calligo {

using platform::TruncToInt32;

float ClampScale(float scale) {
  if (std::isnan(scale)) return 1.0f;
  if (scale < 0.0f) return 0.0f;
  if (scale > 1.0f) return 1.0f;
  return scale;
}

void ScaleIntoBox(platform::SizeF& size, LayoutInfo& layout) {
  layout.scaleX = ClampScale(layout.boxWidth * 10.0f / size.width);
  layout.scaleY = ClampScale(layout.boxHeight * 10.0f / size.height);
  if (layout.limitScale != 0) {
    if (layout.scaleX > layout.maxScaleX) layout.scaleX = layout.maxScaleX;
    if (layout.scaleY > layout.maxScaleY) layout.scaleY = layout.maxScaleY;
  }
  size.width *= layout.scaleX;
  size.height *= layout.scaleY;
}

void StretchToBox(platform::SizeF& size, LayoutInfo& layout) {
  layout.scaleX = 1.0f;
  layout.scaleY = 1.0f;
  const bool vertical = layout.vertical != 0;
  const int32_t mode = layout.stretchMode;
  if (vertical && (mode == 1 || mode == 3)) {
    const float box = layout.boxWidth * 10.0f;
    layout.scaleX = box / size.width;
    size.width = box;
  }
  if (!vertical && (mode == 2 || mode == 3)) {
    const float box = layout.boxHeight * 10.0f;
    layout.scaleY = box / size.height;
    size.height = box;
  }
  layout.scaleX = ClampScale(layout.scaleX);
  layout.scaleY = ClampScale(layout.scaleY);
}

float MarginShift(const LayoutInfo& layout) {
  const auto m = TruncToInt32(layout.margin);
  return m ? static_cast<float>(*m) * 0.5f : 0.0f;
}

std::optional<CanvasSize> CanvasFromMeasured(platform::SizeF size, const FontInfo& font,
                                             const LayoutInfo& layout, CharBoxList& boxes) {
  const auto w = TruncToInt32(size.width + 1.0f);
  const auto h = TruncToInt32(size.height + 1.0f);
  const auto m = TruncToInt32(layout.margin);
  if (!w || !h || !m) return std::nullopt;
  int64_t width = *w;
  int64_t height = *h;

  if (font.italic != 0) {
    // Room for the slant of the last characters, a fifth of the em size.
    const auto slant = TruncToInt32(static_cast<float>(font.size) / 100.0f * 20.0f);
    if (!slant) return std::nullopt;
    (layout.vertical != 0 ? height : width) += *slant;
  }
  width += *m;
  height += *m;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (width < 0 || height < 0 || width > kMax || height > kMax) return std::nullopt;

  if (*m != 0) {
    const float half = MarginShift(layout);
    for (platform::RectF& box : boxes) {
      if (platform::IsEmptyBox(box)) continue;
      box.x += half;
      box.y += half;
    }
  }
  return CanvasSize{static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

}  // namespace calligo
