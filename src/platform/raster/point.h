#pragma once
// The double-precision point of the raster pipeline's geometry: curve
// points while flattening, offsets while widening, clip cuts while scan
// converting. Outlines keep 32-bit PointF; the arithmetic between them
// runs in double so that long paths and wide pens lose no precision.

#include <cmath>

#include "platform/geometry.h"

namespace calligo::platform::raster {

struct PointD {
  double x = 0;
  double y = 0;
};

inline PointD operator+(PointD a, PointD b) { return {a.x + b.x, a.y + b.y}; }
inline PointD operator-(PointD a, PointD b) { return {a.x - b.x, a.y - b.y}; }
inline PointD operator*(double s, PointD a) { return {s * a.x, s * a.y}; }

inline bool IsFinite(PointD p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// `p` carried by `m`, in double.
inline PointD Map(const Matrix& m, PointD p) {
  return {double{m.m11} * p.x + double{m.m21} * p.y + m.dx,
          double{m.m12} * p.x + double{m.m22} * p.y + m.dy};
}
inline PointD Map(const Matrix& m, PointF p) { return Map(m, PointD{p.x, p.y}); }

}  // namespace calligo::platform::raster
