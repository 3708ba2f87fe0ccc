#include "path_coverage.h"

#include <cmath>

#include "flatten.h"
#include "outline.h"
#include "stroker.h"
#include "workers.h"

namespace calligo::platform::raster {

namespace {

// Working memory of one thread, kept so that repeated drawing does not
// allocate.
struct Scratch {
  Polylines polylines;
  Outline outline;
  ScanConverter converter;
  StrokeOutline stroke;
};

Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// The target with a margin: geometry this far beside it still reaches it.
Box Around(int32_t width, int32_t height, double margin) {
  return {-margin, -margin, width + margin, height + margin};
}

}  // namespace

void FillCoverage(const Path& path, const Matrix& world, int32_t width, int32_t height,
                  CoverageSink& sink) {
  if (path.IsEmpty() || width <= 0 || height <= 0) return;
  Scratch& s = ThreadScratch();
  s.polylines.Clear();
  FlattenPath(path, world, kFlattenTolerance, Matrix::Identity(), Around(width, height, 1.0),
              &s.polylines);
  s.outline.Clear();
  for (const Polyline& line : s.polylines.lines) {
    s.outline.BeginContour();
    for (uint32_t i = line.begin; i < line.end; ++i) s.outline.Add(s.polylines.points[i]);
  }
  s.outline.EndContour();
  s.converter.Render(s.outline, path.GetFillMode(), width, height, sink);
}

void StrokeCoverage(const Path& path, double penWidth, LineJoin join, const Matrix& world,
                    int32_t width, int32_t height, CoverageSink& sink, Workers* workers) {
  if (path.IsEmpty() || width <= 0 || height <= 0) return;
  const double scale = MaxScale(world);
  if (!(scale > 0) || !std::isfinite(scale)) return;
  StrokeStyle style;
  style.halfWidth = 0.5 * penWidth;
  style.join = join;
  style.tolerance = kFlattenTolerance / scale;
  Scratch& s = ThreadScratch();
  s.polylines.Clear();
  FlattenPath(path, Matrix::Identity(), style.tolerance, world,
              Around(width, height, 1.0 + style.halfWidth * scale), &s.polylines);
  StrokeOutline& stroke = s.stroke;
  stroke.Build(s.polylines, style, world, Around(width, height, 1.0), workers);
  const auto scan = [&](size_t part) {
    Scratch& t = ThreadScratch();
    t.outline.Clear();
    stroke.AppendPart(part, &t.outline);
    t.converter.Render(t.outline, FillMode::Winding, width, height, sink);
  };
  if (workers != nullptr) {
    workers->ForEach(stroke.Parts(), scan);
  } else {
    for (size_t k = 0; k < stroke.Parts(); ++k) scan(k);
  }
}

}  // namespace calligo::platform::raster
