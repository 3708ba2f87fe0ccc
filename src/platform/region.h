#pragma once
#include <vector>

#include "geometry.h"
#include "status.h"

namespace calligo::platform {

// Where a measured range landed: a set of rectangles with bounds.
class Region : public StatusHolder {
 public:
  void SetRects(std::vector<RectF> rects) { rects_ = std::move(rects); }
  void MakeEmpty() { rects_.clear(); }
  const std::vector<RectF>& Rects() const { return rects_; }
  // Union of the rectangles; {0,0,0,0} when there are none.
  RectF GetBounds() const;

 private:
  std::vector<RectF> rects_;
};

}  // namespace calligo::platform
