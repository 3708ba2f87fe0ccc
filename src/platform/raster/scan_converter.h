#pragma once
// Turns an Outline into per-row anti-aliased coverage with exact area.
//
// Contours are cut into y-monotone chains, clipped to the target. Each pixel
// row is parted into groups of chains that do not overlap horizontally there;
// each group is swept as one band, cut where one of its own chains begins or
// ends inside the row (a chain that begins changes the winding of its
// neighbours from there on), starting from the winding the groups to its left
// leave. In a band the chains present are ordered by x at its middle and
// walked left to right with a winding count; only a chain where the fill state (non-zero or
// even-odd) changes is a boundary, and only boundaries deposit their exact
// signed area into the row's accumulation buffer. Edges inside the filled
// region never add coverage, so overlapping contours and self-intersections
// blend once, while the area of each boundary is exact in x and y. If two
// chains cross inside a band (their order at its top or bottom differs from
// the middle), the band is swept again in kStrips thinner bands per pixel,
// which confines the error of the crossing to a quarter of a pixel row.
//
// Geometry off the canvas costs next to nothing: a contour wholly above,
// below, left or right of it is dropped, and the pieces of the others that
// lie beside the visible columns fold onto the border, where they still give
// their winding (and, on the left, their coverage) to the columns, summed up
// into a few vertical chains.

#include <cstdint>
#include <vector>

#include "big_vector.h"
#include "outline.h"
#include "platform/path.h"

namespace calligo::platform::raster {

// Receives the coverage (0..1) of columns [x0, x1) of row y; cover[i] belongs
// to column x0 + i.
class CoverageSink {
 public:
  virtual void Row(int32_t y, int32_t x0, int32_t x1, const float* cover) = 0;

 protected:
  ~CoverageSink() = default;
};

class ScanConverter {
 public:
  // Bands per pixel row where chains cross. Four keeps the error at a
  // crossing to a few levels; crossings are rare enough that more would only
  // cost time.
  static constexpr int kStrips = 4;
  // Folded chains a contour may leave beside the canvas before they are
  // summed up. Ordinary outlines leave a handful; the sum costs a sort, and
  // a few dozen chains cost nothing in a row's sweep.
  static constexpr int32_t kFoldedRunsKept = 32;

  void Render(const Outline& outline, FillMode mode, int32_t width, int32_t height,
              CoverageSink& sink);

 private:
  struct Chain {
    uint32_t first;   // index of the top point in points_
    uint32_t last;    // index of the bottom point
    uint32_t cursor;  // segment [cursor, cursor + 1] holding the last key
    int32_t dir;      // +1 when the contour runs down, -1 up; a folded sum (any)
    float top, bottom;
    float key;
    float xLast, yLast;  // x at the bottom of the last band swept, and its height
    // A boundary piece not yet deposited: weight (0: none) and its heights.
    float pendingWeight, pendingTop, pendingBottom;
  };

  void BuildChains(const Outline& outline, float width, float height);
  void AddEdge(double x0, double y0, double x1, double y1, float width);
  void AddPiece(float x0, float y0, float x1, float y1);
  void AddContourPieces();
  // Adds the chains that stand for the pieces folded onto one border.
  void FoldedChains(int side, float x);
  void FinishChain();
  // Sweeps row [ya, yb]; the last `fresh` active chains begin in it.
  void SweepRow(float ya, float yb, FillMode mode, size_t fresh);
  // Sweeps the band [ya, yb] for the `count` chains of `group`, starting from
  // winding `base`; leaves the group ordered by x in the band.
  void Span(uint32_t* group, size_t count, int32_t base, float ya, float yb, FillMode mode,
            bool checkOrder);
  // x of the chain at height y; moves its cursor to the segment there.
  float XAt(Chain& c, float y) const {
    const PointF* p = points_.data();
    while (c.cursor + 1 < c.last && p[c.cursor + 1].y < y) ++c.cursor;
    while (c.cursor > c.first && p[c.cursor].y > y) --c.cursor;
    return p[c.cursor].x + (y - p[c.cursor].y) * slopes_[c.cursor];
  }
  void Flush(Chain& c);
  void Accumulate(const Chain& c, float lo, float hi, float weight);
  void AccumulateLine(float x0, float y0, float x1, float y1, float weight);

  BigVector<PointF> points_;
  BigVector<float> slopes_;  // dx/dy of the segment from each point to the next
  BigVector<Chain> chains_;
  BigVector<uint32_t> order_;  // chains by top
  std::vector<uint32_t> active_;  // active chains, kept sorted by key
  std::vector<float> acc_;
  std::vector<float> cover_;
  struct Event {
    float y;
    int32_t change;  // of the winding to the right of the chain
  };
  std::vector<Event> events_;
  std::vector<Event> unbalanced_;
  struct FoldedPiece {
    float ya, yb;  // in the contour's direction
  };
  std::vector<FoldedPiece> folded_[2];  // beside the canvas: left, right
  struct Piece {
    float x0, y0, x1, y1;
    int8_t side;  // folded onto the left (0) or right (1) border, or -1
  };
  std::vector<Piece> pieces_;  // of the contour being clipped
  std::vector<Event> foldEvents_;
  struct RowRange {
    float lo, hi;  // x extent of a chain within the current row
    uint32_t chain;
  };
  std::vector<RowRange> ranges_, freshRanges_, mergedRanges_;
  struct BandEntry {
    float key, xTop, xBottom;
    uint32_t chain;
  };
  std::vector<BandEntry> band_;  // chains present in the current band, by key
  std::vector<uint32_t> absentScratch_;
  int32_t openDir_ = 0;  // direction of the chain being built, 0 if none
  int32_t xmin_ = 0, xmax_ = -1;
  float widthF_ = 0;
  double rowsHeight_ = 0;
};

}  // namespace calligo::platform::raster
