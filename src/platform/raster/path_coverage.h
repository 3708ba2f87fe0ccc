#pragma once
// The one road from a path to coverage: flattened into polylines, widened
// into a stroke outline where it is stroked, and scan converted into rows of
// coverage that a sink turns into mask bytes or blended pixels.
//
// With workers, a stroke is widened and scanned on both threads: distinct
// figures are widened side by side, and the outline is scanned in parts
// whose rows do not touch, each row from the same chains in the same order
// as a single scan would take them. The coverage is the same whatever the
// number of threads; the sink then gets rows of different parts from both
// threads at once, never the same row twice.

#include <cstdint>

#include "platform/geometry.h"
#include "platform/paint.h"
#include "platform/path.h"
#include "scan_converter.h"

namespace calligo::platform::raster {

class Workers;

// Fills `path` (with its fill mode), carried to target pixels by `world`,
// into the rows of a width x height target. `world` must be finite.
void FillCoverage(const Path& path, const Matrix& world, int32_t width, int32_t height,
                  CoverageSink& sink);

// Strokes `path` with a pen `penWidth` wide (positive, in world units) and
// `join`: flattened and widened in world units, then carried to target
// pixels by `world` (finite), so a scaled world scales the stroke too.
void StrokeCoverage(const Path& path, double penWidth, LineJoin join, const Matrix& world,
                    int32_t width, int32_t height, CoverageSink& sink,
                    Workers* workers = nullptr);

}  // namespace calligo::platform::raster
