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

#include <cstddef>
#include <cstdint>
#include <vector>

#include "flatten.h"
#include "outline.h"
#include "platform/paint.h"
#include "point.h"

namespace calligo::platform::raster {

class Workers;

struct StrokeStyle {
  double halfWidth = 0.5;  // in the polylines' units
  LineJoin join = LineJoin::Round;
  double miterLimit = 10;  // miter length over half width, beyond which a miter is bevelled
  double tolerance = kFlattenTolerance;  // largest gap between an arc and its chords
};

// The stroke outline of a set of polylines, widened figure by figure and
// handed out in parts that touch disjoint sets of pixel rows.
//
// Closed polylines are joined all round; open ones get flat ends. Round
// joins are exact to the tolerance where they can touch `visible` (device
// pixels). A figure whose stroke lies wholly off `visible` adds nothing;
// figures that repeat one another translated (the same glyph drawn twice)
// are widened once and the outline moved. Distinct figures are widened on
// the workers' threads, each on its own, so the outline does not depend on
// the number of threads.
//
// The parts serve scan conversion: the figures are gathered into groups
// whose strokes cannot share a pixel row (the lines of a text), and a part is
// one or more whole groups, its figures in their order among all. Scanning
// the parts one by one, on any thread, gives exactly the coverage of
// scanning the whole outline at once.
class StrokeOutline {
 public:
  // Parts at most: enough for both threads to balance the rows between them.
  static constexpr size_t kMaxParts = 16;

  void Build(const Polylines& in, const StrokeStyle& style, const Matrix& toDevice,
             const Box& visible, Workers* workers);
  size_t Parts() const { return partEnds_.size(); }
  // Appends the contours of part k.
  void AppendPart(size_t k, Outline* out) const;
  // Appends every contour, in the order of the figures.
  void AppendAll(Outline* out) const;

 private:
  // A widened figure: its contours' points (relative to `origin` of the
  // figures that replay it) and one past the last point of each.
  struct Widened {
    std::vector<PointD> points;
    std::vector<uint32_t> ends;
  };
  struct Figure {
    uint32_t line;     // in the polylines
    uint32_t widened;  // in widened_
    bool replayed;     // whole on the visible box: widened_ relative to origin
    PointD origin;
    double rowTop, rowBottom;  // rows its stroke may touch, device pixels
  };
  void Append(const Figure& f, Outline* out) const;

  Matrix toDevice_;
  std::vector<Figure> figures_;
  std::vector<Widened> widened_;
  std::vector<uint32_t> byPart_;    // figure indices, part after part
  std::vector<uint32_t> partEnds_;  // one past the last index in byPart_ of each part
};

// Appends the stroke outline of every polyline in `in`, mapped by
// `toDevice`, in the order of the figures (StrokeOutline on one thread).
void StrokePolylines(const Polylines& in, const StrokeStyle& style, const Matrix& toDevice,
                     const Box& visible, Outline* out);

}  // namespace calligo::platform::raster
