#include "region.h"

#include <algorithm>

namespace calligo::platform {

RectF Region::GetBounds() const {
  if (rects_.empty()) return {};
  float x0 = rects_[0].x, y0 = rects_[0].y;
  float x1 = rects_[0].Right(), y1 = rects_[0].Bottom();
  for (const RectF& r : rects_) {
    x0 = std::min(x0, r.x);
    y0 = std::min(y0, r.y);
    x1 = std::max(x1, r.Right());
    y1 = std::max(y1, r.Bottom());
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace calligo::platform
