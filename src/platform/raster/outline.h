#pragma once
// Closed polygons in device pixels: what the scan converter fills. Builders
// (the curve flattener and the stroker) append contours point by point; every
// contour is closed implicitly from its last point back to its first.

#include <cstdint>
#include <vector>

#include "big_vector.h"
#include "platform/geometry.h"

namespace calligo::platform::raster {

class Outline {
 public:
  void Clear() {
    points_.clear();
    ends_.clear();
  }
  // Starts a new contour (ending the current one).
  void BeginContour() { EndContour(); }
  void Add(PointF p) { points_.push_back(p); }
  // Ends the current contour; a contour with fewer than 3 points is dropped,
  // as it encloses nothing.
  void EndContour() {
    const uint32_t start = ends_.empty() ? 0 : ends_.back();
    const uint32_t count = static_cast<uint32_t>(points_.size()) - start;
    if (count == 0) return;
    if (count < 3) {
      points_.resize(start);
      return;
    }
    ends_.push_back(static_cast<uint32_t>(points_.size()));
  }
  bool Empty() const { return ends_.empty(); }

  const BigVector<PointF>& Points() const { return points_; }
  // One past the last point of each finished contour.
  const std::vector<uint32_t>& ContourEnds() const { return ends_; }

 private:
  BigVector<PointF> points_;
  std::vector<uint32_t> ends_;
};

}  // namespace calligo::platform::raster
