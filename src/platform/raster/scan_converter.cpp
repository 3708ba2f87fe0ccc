#include "scan_converter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "point.h"

namespace calligo::platform::raster {

namespace {

// Prefix sums of the accumulation buffer, clamped to 0..1; clears it as it goes.
void ResolveRow(float* acc, float* cover, int32_t n) {
  int32_t i = 0;
#if defined(__SSE2__)
  __m128 run = _mm_setzero_ps();
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  for (; i + 4 <= n; i += 4) {
    __m128 v = _mm_loadu_ps(acc + i);
    _mm_storeu_ps(acc + i, zero);
    v = _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)));
    v = _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8)));
    v = _mm_add_ps(v, run);
    run = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    _mm_storeu_ps(cover + i, _mm_min_ps(_mm_max_ps(v, zero), one));
  }
  float sum = _mm_cvtss_f32(run);
#else
  float sum = 0;
#endif
  for (; i < n; ++i) {
    sum += acc[i];
    acc[i] = 0;
    cover[i] = std::clamp(sum, 0.0f, 1.0f);
  }
}

// Sorts a[0, n) by `less`, keeping equal elements in their order. Orders that
// change little from one band or row to the next are put right by insertion
// in about linear time; once the insertions have moved more than a few times
// n elements, the rest is left to a merge sort, so that no order costs more
// than n log n. Both give the same result as a stable sort of the input.
template <class T, class Less>
void SortNearlySorted(T* a, size_t n, Less less) {
  size_t budget = 4 * n + 32;
  for (size_t i = 1; i < n; ++i) {
    if (!less(a[i], a[i - 1])) continue;
    const T v = a[i];
    size_t j = i;
    while (j > 0 && less(v, a[j - 1]) && budget > 0) {
      a[j] = a[j - 1];
      --j;
      --budget;
    }
    a[j] = v;
    if (budget == 0) {
      std::stable_sort(a, a + n, less);
      return;
    }
  }
}

bool Filled(int32_t winding, FillMode mode) {
  return mode == FillMode::Winding ? winding != 0 : (winding & 1) != 0;
}

}  // namespace

void ScanConverter::FinishChain() {
  if (openDir_ == 0) return;
  Chain c{};
  c.first = chains_.empty() ? 0 : chains_.back().last + 1;
  c.last = static_cast<uint32_t>(points_.size()) - 1;
  c.dir = openDir_;
  if (c.dir < 0) std::reverse(points_.begin() + c.first, points_.end());
  slopes_.resize(points_.size());
  for (uint32_t k = c.first; k < c.last; ++k) {
    slopes_[k] = (points_[k + 1].x - points_[k].x) / (points_[k + 1].y - points_[k].y);
  }
  c.top = points_[c.first].y;
  c.bottom = points_[c.last].y;
  c.cursor = c.first;
  c.pendingWeight = 0.0f;
  c.pendingBottom = -1.0f;
  c.yLast = -1.0f;
  chains_.push_back(c);
  openDir_ = 0;
}

void ScanConverter::AddPiece(float x0, float y0, float x1, float y1) {
  if (y0 == y1) return;
  const int32_t dir = y1 > y0 ? 1 : -1;
  if (openDir_ == dir && points_.back().x == x0 && points_.back().y == y0) {
    points_.push_back({x1, y1});
    return;
  }
  FinishChain();
  // Points of a chain that was never finished are dropped here.
  points_.resize(chains_.empty() ? 0 : chains_.back().last + 1);
  points_.push_back({x0, y0});
  points_.push_back({x1, y1});
  openDir_ = dir;
}

namespace {

// The point of segment pq at height y (or at x for CutX), interpolated from
// the nearer end so that far-away ends lose no precision.
PointD CutY(PointD p, PointD q, double y) {
  if (std::abs(q.y - y) < std::abs(p.y - y)) std::swap(p, q);
  return {p.x + (y - p.y) * ((q.x - p.x) / (q.y - p.y)), y};
}
PointD CutX(PointD p, PointD q, double x) {
  if (std::abs(q.x - x) < std::abs(p.x - x)) std::swap(p, q);
  return {x, p.y + (x - p.x) * ((q.y - p.y) / (q.x - p.x))};
}

}  // namespace

// Clips an edge to 0 <= y <= height and folds the parts left of 0 or right of
// width onto those lines: such parts still count for the winding and cover
// (left) or don't touch (right) the columns in the same way.
void ScanConverter::AddEdge(double x0, double y0, double x1, double y1, float width) {
  if (y0 == y1) return;
  const double height = rowsHeight_;
  if (std::max(y0, y1) <= 0 || std::min(y0, y1) >= height) return;
  const PointD p{x0, y0}, q{x1, y1};
  PointD a = p, b = q;
  if (a.y < 0) a = CutY(p, q, 0);
  if (a.y > height) a = CutY(p, q, height);
  if (b.y < 0) b = CutY(p, q, 0);
  if (b.y > height) b = CutY(p, q, height);
  // Up to two cuts at x = 0 and x = width, in order from a to b.
  PointD pts[4] = {a, {}, {}, {}};
  int n = 1;
  const double w = width;
  for (double xc : {0.0, w}) {
    if ((a.x < xc) != (b.x < xc) && a.x != xc && b.x != xc) pts[n++] = CutX(a, b, xc);
  }
  if (n == 3 && (std::abs(pts[2].y - a.y) < std::abs(pts[1].y - a.y))) std::swap(pts[1], pts[2]);
  pts[n++] = b;
  for (int i = 1; i < n; ++i) {
    const double mx = 0.5 * (pts[i - 1].x + pts[i].x);
    // A piece beside the visible columns folds onto the border.
    const int8_t side = mx < 0 ? 0 : (mx > w ? 1 : -1);
    const double fx = side == 0 ? 0.0 : w;
    pieces_.push_back({static_cast<float>(side >= 0 ? fx : std::clamp(pts[i - 1].x, 0.0, w)),
                       static_cast<float>(std::clamp(pts[i - 1].y, 0.0, height)),
                       static_cast<float>(side >= 0 ? fx : std::clamp(pts[i].x, 0.0, w)),
                       static_cast<float>(std::clamp(pts[i].y, 0.0, height)), side});
  }
}

// Adds the clipped pieces of one contour. Folded pieces stay in their chains,
// unless the contour turns back and forth beside the canvas so often that its
// folded chains would outnumber kFoldedRunsKept: then they are summed up with
// the others of their side (FoldedChains). Summing changes where the bands of
// a row are cut, and so where the strips of a crossing fall, so contours that
// cross the border only a few times keep their chains whole.
void ScanConverter::AddContourPieces() {
  int32_t runs = 0;
  int8_t lastSide = -1;
  bool lastDown = false;
  for (const Piece& q : pieces_) {
    if (q.y0 == q.y1) continue;
    const bool down = q.y1 > q.y0;
    if (q.side >= 0 && (q.side != lastSide || down != lastDown)) ++runs;
    lastSide = q.side;
    lastDown = down;
  }
  const bool sum = runs > kFoldedRunsKept;
  for (const Piece& q : pieces_) {
    if (sum && q.side >= 0) {
      if (q.y0 != q.y1) folded_[q.side].push_back({q.y0, q.y1});
      continue;
    }
    AddPiece(q.x0, q.y0, q.x1, q.y1);
  }
  pieces_.clear();
}

// The pieces folded onto one border, x = 0 (left) or x = width (right), lie
// on one vertical line, where only their summed winding matters: the winding
// they give the columns to their right, and the coverage of a vertical edge
// at the border. Summed, they become one chain per stretch of constant
// non-zero winding, whatever number of pieces a contour leaves beside the
// canvas (a pen millions of pixels wide leaves tens of thousands, all in a
// few rows). Each height keeps the sum of the winding changes of the chains
// that begin and end there, so the begin and end heights of every row stay
// balanced.
void ScanConverter::FoldedChains(int side, float x) {
  std::vector<FoldedPiece>& pieces = folded_[side];
  if (pieces.empty()) return;
  foldEvents_.clear();
  for (const FoldedPiece& f : pieces) {
    const int32_t dir = f.yb > f.ya ? 1 : -1;
    foldEvents_.push_back({std::min(f.ya, f.yb), dir});
    foldEvents_.push_back({std::max(f.ya, f.yb), -dir});
  }
  pieces.clear();
  std::sort(foldEvents_.begin(), foldEvents_.end(),
            [](const Event& a, const Event& b) { return a.y < b.y; });
  int32_t winding = 0;
  float from = 0;
  for (size_t k = 0; k < foldEvents_.size();) {
    const float y = foldEvents_[k].y;
    int32_t next = winding;
    for (; k < foldEvents_.size() && foldEvents_[k].y == y; ++k) next += foldEvents_[k].change;
    if (next == winding) continue;
    if (winding != 0) {
      Chain c{};
      c.first = chains_.empty() ? 0 : chains_.back().last + 1;
      c.last = c.first + 1;
      c.dir = winding;
      points_.resize(c.first);
      points_.push_back({x, from});
      points_.push_back({x, y});
      slopes_.resize(points_.size());
      slopes_[c.first] = 0.0f;
      c.top = from;
      c.bottom = y;
      c.cursor = c.first;
      c.pendingWeight = 0.0f;
      c.pendingBottom = -1.0f;
      c.yLast = -1.0f;
      chains_.push_back(c);
    }
    winding = next;
    from = y;
  }
}

void ScanConverter::BuildChains(const Outline& outline, float width, float height) {
  points_.clear();
  chains_.clear();
  openDir_ = 0;
  rowsHeight_ = height;
  folded_[0].clear();
  folded_[1].clear();
  pieces_.clear();
  const BigVector<PointF>& pts = outline.Points();
  uint32_t start = 0;
  for (uint32_t end : outline.ContourEnds()) {
    bool finite = true;
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (uint32_t i = start; i < end && finite; ++i) {
      finite = std::isfinite(pts[i].x) && std::isfinite(pts[i].y);
      x0 = std::min(x0, pts[i].x);
      x1 = std::max(x1, pts[i].x);
      y0 = std::min(y0, pts[i].y);
      y1 = std::max(y1, pts[i].y);
    }
    // A closed contour wholly above, below, left or right of the canvas
    // winds around no point of it: it is dropped before it costs anything.
    if (!finite || y1 <= 0 || y0 >= height || x1 <= 0 || x0 >= width) {
      start = end;
      continue;
    }
    if (x0 >= 0 && x1 <= width && y0 >= 0 && y1 <= height) {
      // Wholly on the canvas, the usual case: nothing to clip or fold.
      for (uint32_t i = start; i < end; ++i) {
        const PointF a = pts[i];
        const PointF b = pts[i + 1 < end ? i + 1 : start];
        AddPiece(a.x, a.y, b.x, b.y);
      }
    } else {
      for (uint32_t i = start; i < end; ++i) {
        const PointF a = pts[i];
        const PointF b = pts[i + 1 < end ? i + 1 : start];
        AddEdge(a.x, a.y, b.x, b.y, width);
      }
      AddContourPieces();
    }
    FinishChain();
    start = end;
  }
  FinishChain();
  points_.resize(chains_.empty() ? 0 : chains_.back().last + 1);
  FoldedChains(0, 0.0f);
  FoldedChains(1, width);
}

// Adds the exact signed area that a line inside one row leaves to its right:
// acc holds differences, so a prefix sum along the row gives the coverage.
void ScanConverter::AccumulateLine(float x0, float y0, float x1, float y1, float weight) {
  const float d = weight * (y1 - y0);
  const float xa = std::min(x0, x1), xb = std::max(x0, x1);
  const float xaFloor = std::floor(xa);
  const int32_t x0i = static_cast<int32_t>(xaFloor);
  const float xbCeil = std::ceil(xb);
  const int32_t x1i = static_cast<int32_t>(xbCeil);
  float* acc = acc_.data();
  xmin_ = std::min(xmin_, x0i);
  xmax_ = std::max(xmax_, std::max(x1i, x0i + 1));
  if (x1i <= x0i + 1) {
    const float xm = 0.5f * (x0 + x1) - xaFloor;
    acc[x0i] += d - d * xm;
    acc[x0i + 1] += d * xm;
    return;
  }
  const float s = 1.0f / (xb - xa);
  const float x0f = xa - xaFloor;
  const float a0 = 0.5f * s * (1.0f - x0f) * (1.0f - x0f);
  const float x1f = xb - xbCeil + 1.0f;
  const float am = 0.5f * s * x1f * x1f;
  acc[x0i] += d * a0;
  if (x1i == x0i + 2) {
    acc[x0i + 1] += d * (1.0f - a0 - am);
  } else {
    const float a1 = s * (1.5f - x0f);
    acc[x0i + 1] += d * (a1 - a0);
    const float ds = d * s;
    for (int32_t xi = x0i + 2; xi < x1i - 1; ++xi) acc[xi] += ds;
    const float a2 = a1 + static_cast<float>(x1i - x0i - 3) * s;
    acc[x1i - 1] += d * (1.0f - a2 - am);
  }
  acc[x1i] += d * am;
}

void ScanConverter::Accumulate(const Chain& c, float lo, float hi, float weight) {
  const PointF* p = points_.data();
  uint32_t k = c.cursor;
  while (k > c.first && p[k].y > lo) --k;
  for (; k < c.last && p[k].y < hi; ++k) {
    const PointF a = p[k], b = p[k + 1];
    if (b.y <= lo) continue;
    const float slope = slopes_[k];
    const float ya = std::max(a.y, lo), yb = std::min(b.y, hi);
    const float xa = ya == a.y ? a.x : a.x + (ya - a.y) * slope;
    const float xb = yb == b.y ? b.x : a.x + (yb - a.y) * slope;
    AccumulateLine(std::clamp(xa, 0.0f, widthF_), ya, std::clamp(xb, 0.0f, widthF_), yb, weight);
  }
}

// Sweeps the band [ya, yb], which no chain begins or ends inside. With
// `checkOrder`, chains whose order differs at the band's top or bottom from
// its middle have crossed in it; the band is then swept in kStrips thinner
// bands per pixel so that the error of a crossing stays small.
void ScanConverter::Span(uint32_t* group, size_t count, int32_t base, float ya, float yb,
                         FillMode mode, bool checkOrder) {
  const float yk = 0.5f * (ya + yb);
  // The chains present in the band, in the order of the last band, then
  // sorted by x at the middle; the order changes little from band to band.
  band_.clear();
  for (size_t gi = 0; gi < count; ++gi) {
    const uint32_t i = group[gi];
    Chain& c = chains_[i];
    if (c.top >= yb || c.bottom <= ya) continue;
    BandEntry e;
    e.chain = i;
    if (checkOrder) {
      // Bands follow one another, so the top of this one is usually known.
      e.xTop = c.yLast == ya ? c.xLast : XAt(c, ya);
      e.xBottom = XAt(c, yb);
      e.key = 0.5f * (e.xTop + e.xBottom);
      c.xLast = e.xBottom;
      c.yLast = yb;
    } else {
      e.key = XAt(c, yk);
    }
    band_.push_back(e);
  }
  SortNearlySorted(band_.data(), band_.size(),
                   [](const BandEntry& a, const BandEntry& b) { return a.key < b.key; });
  // Keep the group in this order for the next band; absent chains go last.
  if (band_.size() != count) {
    absentScratch_.clear();
    for (size_t gi = 0; gi < count; ++gi) {
      const Chain& c = chains_[group[gi]];
      if (c.top >= yb || c.bottom <= ya) absentScratch_.push_back(group[gi]);
    }
    for (size_t k = 0; k < band_.size(); ++k) group[k] = band_[k].chain;
    std::copy(absentScratch_.begin(), absentScratch_.end(), group + band_.size());
  } else {
    for (size_t k = 0; k < band_.size(); ++k) group[k] = band_[k].chain;
  }
  if (checkOrder) {
    constexpr float kSlack = 1e-3f;
    float top = -INFINITY, bottom = -INFINITY;
    bool crossed = false;
    for (const BandEntry& e : band_) {
      if (e.xTop < top - kSlack || e.xBottom < bottom - kSlack) {
        crossed = true;
        break;
      }
      top = std::max(top, e.xTop);
      bottom = std::max(bottom, e.xBottom);
    }
    const float parts = std::ceil((yb - ya) * kStrips - 0.01f);
    if (crossed && parts > 1) {
      const float step = (yb - ya) / parts;
      const int n = static_cast<int>(parts);
      float a = ya;
      for (int k = 1; k <= n; ++k) {
        const float b = k == n ? yb : ya + step * static_cast<float>(k);
        Span(group, count, base, a, b, mode, false);
        a = b;
      }
      return;
    }
  }
  int32_t winding = base;
  for (const BandEntry& be : band_) {
    Chain& c = chains_[be.chain];
    const bool before = Filled(winding, mode);
    winding += c.dir;
    const bool after = Filled(winding, mode);
    const float e = before == after ? 0.0f : (after ? 1.0f : -1.0f);
    if (e == c.pendingWeight && c.pendingBottom == ya) {
      c.pendingBottom = yb;
      continue;
    }
    Flush(c);
    c.pendingWeight = e;
    c.pendingTop = ya;
    c.pendingBottom = yb;
  }
}

// Deposits the boundary piece that a chain has gathered over consecutive
// bands with the same role, in one go.
void ScanConverter::Flush(Chain& c) {
  if (c.pendingWeight != 0.0f) Accumulate(c, c.pendingTop, c.pendingBottom, c.pendingWeight);
  c.pendingWeight = 0.0f;
  c.pendingBottom = -1.0f;
}

// Sweeps one pixel row. The chains present are parted into groups that do not
// overlap horizontally within the row; a group's chains can neither cross nor
// reorder with those of another, so each group is swept on its own, starting
// from the winding its left neighbours leave. A chain that begins or ends
// inside the row cuts only its own group's band. That needs the winding a
// group leaves to its right to stay the same across the row: chains begin and
// end in pairs of opposite direction at the same height (a contour's turning
// point or the two ends of a horizontal edge), and a group where such a pair
// is split is merged with its neighbours to the right until they are whole.
void ScanConverter::SweepRow(float ya, float yb, FillMode mode, size_t fresh) {
  const PointF* p = points_.data();
  ranges_.clear();
  freshRanges_.clear();
  const size_t old = active_.size() - fresh;
  for (size_t ai = 0; ai < active_.size(); ++ai) {
    const uint32_t i = active_[ai];
    Chain& c = chains_[i];
    const float y0 = std::max(c.top, ya), y1 = std::min(c.bottom, yb);
    const float x0 = XAt(c, y0);
    float lo = x0, hi = x0;
    for (uint32_t k = c.cursor + 1; k < c.last && p[k].y < y1; ++k) {
      lo = std::min(lo, p[k].x);
      hi = std::max(hi, p[k].x);
    }
    const float x1 = XAt(c, y1);
    lo = std::min(lo, x1);
    hi = std::max(hi, x1);
    // The first band of the row starts where this one does.
    c.xLast = x0;
    c.yLast = y0;
    // Sorted by left end: the order of the last row is nearly right.
    // Chains that begin in this row are sorted apart and merged in.
    const RowRange r{lo, hi, i};
    (ai >= old ? freshRanges_ : ranges_).push_back(r);
  }
  const auto byLo = [](const RowRange& a, const RowRange& b) { return a.lo < b.lo; };
  SortNearlySorted(ranges_.data(), ranges_.size(), byLo);
  if (!freshRanges_.empty()) {
    std::sort(freshRanges_.begin(), freshRanges_.end(), byLo);
    mergedRanges_.resize(ranges_.size() + freshRanges_.size());
    std::merge(ranges_.begin(), ranges_.end(), freshRanges_.begin(), freshRanges_.end(),
               mergedRanges_.begin(), byLo);
    ranges_.swap(mergedRanges_);
  }
  const size_t n = ranges_.size();
  for (size_t k = 0; k < n; ++k) active_[k] = ranges_[k].chain;

  int32_t base = 0;
  size_t g0 = 0;
  while (g0 < n) {
    // Begin and end heights inside the row, with the change of winding; a
    // height whose changes do not cancel yet is kept in unbalanced_.
    events_.clear();
    unbalanced_.clear();
    const auto note = [&](float y, int32_t change) {
      events_.push_back({y, change});
      for (size_t k = 0; k < unbalanced_.size(); ++k) {
        if (unbalanced_[k].y == y) {
          unbalanced_[k].change += change;
          if (unbalanced_[k].change == 0) {
            unbalanced_[k] = unbalanced_.back();
            unbalanced_.pop_back();
          }
          return;
        }
      }
      unbalanced_.push_back({y, change});
    };
    size_t g1 = g0;
    float hi = -INFINITY;
    // What the group leaves to its right, taken just below the row's top.
    int32_t net = 0;
    do {
      const Chain& c = chains_[ranges_[g1].chain];
      if (c.top <= ya) net += c.dir;
      if (c.top > ya && c.top < yb) note(c.top, c.dir);
      if (c.bottom > ya && c.bottom < yb) note(c.bottom, -c.dir);
      hi = std::max(hi, ranges_[g1].hi);
      ++g1;
    } while (g1 < n && (ranges_[g1].lo <= hi || !unbalanced_.empty()));
    if (events_.size() > 1) {
      std::sort(events_.begin(), events_.end(),
                [](const Event& a, const Event& b) { return a.y < b.y; });
    }
    uint32_t* group = active_.data() + g0;
    const size_t count = g1 - g0;
    if (count == 1 && events_.empty()) {
      // A chain alone across the whole row, the common case at text sizes:
      // its role follows from the winding beside it, without a band.
      Chain& c = chains_[group[0]];
      const bool before = Filled(base, mode), after = Filled(base + c.dir, mode);
      const float e = before == after ? 0.0f : (after ? 1.0f : -1.0f);
      if (e != c.pendingWeight || c.pendingBottom != ya) {
        Flush(c);
        c.pendingWeight = e;
        c.pendingTop = ya;
      }
      c.pendingBottom = yb;
      base += net;
      g0 = g1;
      continue;
    }
    float from = ya;
    for (const Event& e : events_) {
      if (e.y > from) Span(group, count, base, from, e.y, mode, true);
      from = std::max(from, e.y);
    }
    Span(group, count, base, from, yb, mode, true);
    base += net;
    g0 = g1;
  }
}

void ScanConverter::Render(const Outline& outline, FillMode mode, int32_t width, int32_t height,
                           CoverageSink& sink) {
  if (width <= 0 || height <= 0 || outline.Empty()) return;
  widthF_ = static_cast<float>(width);
  BuildChains(outline, widthF_, static_cast<float>(height));
  if (chains_.empty()) return;

  order_.resize(chains_.size());
  for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
  // By top, ties in the order the chains were built: the chains of any
  // subset of the contours are then taken in the order they have among all.
  std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
    return std::tie(chains_[a].top, a) < std::tie(chains_[b].top, b);
  });
  acc_.assign(static_cast<size_t>(width) + 2, 0.0f);
  cover_.resize(static_cast<size_t>(width));
  active_.clear();
  xmin_ = INT32_MAX;
  xmax_ = -1;

  size_t next = 0;
  int32_t row = static_cast<int32_t>(std::floor(chains_[order_[0]].top));
  while (row < height) {
    if (active_.empty()) {
      if (next == order_.size()) break;
      row = std::max(row, static_cast<int32_t>(std::floor(chains_[order_[next]].top)));
      if (row >= height) break;
    }
    const float ya = static_cast<float>(row);
    const float yb = ya + 1.0f;
    // Chains that begin in this row go last; none of them ends above it.
    const size_t before = active_.size();
    while (next < order_.size() && chains_[order_[next]].top < yb) {
      active_.push_back(order_[next++]);
    }
    const size_t fresh = active_.size() - before;
    active_.erase(std::remove_if(active_.begin(), active_.end(),
                                 [&](uint32_t i) { return chains_[i].bottom <= ya; }),
                  active_.end());
    if (!active_.empty()) {
      SweepRow(ya, yb, mode, std::min(fresh, active_.size()));
      for (uint32_t i : active_) Flush(chains_[i]);
    }
    if (xmax_ >= xmin_) {
      float* acc = acc_.data();
      const int32_t end = std::min(xmax_ + 1, width);
      ResolveRow(acc + xmin_, cover_.data(), end - xmin_);
      for (int32_t x = end; x <= xmax_; ++x) acc[x] = 0;
      sink.Row(row, xmin_, end, cover_.data());
      xmin_ = INT32_MAX;
      xmax_ = -1;
    }
    ++row;
  }
}

}  // namespace calligo::platform::raster
