#pragma once
// Widens polylines into the outline of their stroke.
//
// The stroke of a polyline with round joins is the union of one rectangle per
// segment (the segment pushed half the pen width to either side) and one pie
// slice per vertex on the outer side of the turn, all oriented alike so that
// their union is exactly where the summed winding is non-zero. Summing those
// pieces edge by edge leaves two offset chains per figure: on the outer side
// of each vertex the arc, on the inner side a detour through the vertex
// itself (the halves of the two rectangle ends). Where the two inner offset
// segments cross inside both rectangles, the detour only encloses ground that
// both rectangles cover twice, so it is cut short at the crossing; that keeps
// the chains free of needless loops on gentle curves. Filled non-zero, the
// chains give the exact stroke however the outline crosses itself.

#include "flatten.h"
#include "outline.h"
#include "platform/paint.h"

namespace calligo::platform::raster {

struct StrokeStyle {
  double halfWidth = 0.5;  // in the polylines' units
  LineJoin join = LineJoin::Round;
  double miterLimit = 10;  // miter length over half width, beyond which a miter is bevelled
  double tolerance = kFlattenTolerance;  // largest gap between an arc and its chords
};

// Appends the stroke outline of every polyline in `in`, mapped by `toDevice`.
// Closed polylines are joined all round; open ones get flat ends. Round joins
// are exact to the tolerance where they can touch `visible` (device pixels).
// A polyline whose stroke lies wholly off `visible` adds nothing; polylines
// that repeat one another translated (the same glyph drawn twice) are widened
// once and the outline moved.
void StrokePolylines(const Polylines& in, const StrokeStyle& style, const Matrix& toDevice,
                     const Box& visible, Outline* out);

}  // namespace calligo::platform::raster
