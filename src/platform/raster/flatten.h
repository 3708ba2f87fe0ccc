#pragma once
// Curve flattening: a path's figures as polylines, curves replaced by chords
// no farther than a tolerance from the true curve.

#include <cstdint>
#include <vector>

#include "big_vector.h"
#include "platform/geometry.h"
#include "platform/path.h"

namespace calligo::platform::raster {

// The largest distance, in device pixels, between a curve and its chords.
// Well under a tenth of a pixel, so flattening never shows in the coverage.
inline constexpr double kFlattenTolerance = 0.02;

struct Polyline {
  uint32_t begin = 0;  // first point in Polylines::points
  uint32_t end = 0;    // one past the last point
  bool closed = false;
};

struct Polylines {
  BigVector<PointF> points;
  std::vector<Polyline> lines;
  void Clear() {
    points.clear();
    lines.clear();
  }
};

// An axis-aligned box in device pixels.
struct Box {
  double x0, y0, x1, y1;
};

// Flattens every figure of `path` after mapping its points with `m`, to within
// `tolerance` in the mapped space. A curve whose control points, carried on to
// device space with `toDevice`, all lie on one side of `visible` is replaced
// by its chord: outside the visible box the two differ only by a loop that
// changes no winding inside it. A figure with a non-finite point (after
// mapping) is dropped.
void FlattenPath(const Path& path, const Matrix& m, double tolerance, const Matrix& toDevice,
                 const Box& visible, Polylines* out);

// The largest factor by which `m` stretches a length.
double MaxScale(const Matrix& m);

}  // namespace calligo::platform::raster
