#pragma once
// Brute-force coverage for checking the rasterizer: the path flattened by
// recursive subdivision to 0.01 px, then 16 x 16 point samples per pixel,
// each tested for its winding number (fills) or for lying within half the
// pen width of the flattened outline (strokes). Samples are handled one
// sub-scanline at a time: the crossings or the capsule intervals of the
// segments near that line are found first, so the oracle stays exact and
// still runs in a fraction of a second.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/geometry.h"
#include "platform/path.h"

namespace calligo::platform::testing {

struct Seg {
  double x0, y0, x1, y1;
};

struct OracleFigure {
  std::vector<PointF> points;
  bool closed = false;
};

inline void SubdivideCubic(double x0, double y0, double x1, double y1, double x2, double y2,
                           double x3, double y3, std::vector<PointF>* out, int depth = 0) {
  // Flat when both inner control points lie within 0.01 of the chord.
  const double dx = x3 - x0, dy = y3 - y0;
  const double len = std::hypot(dx, dy);
  double d1, d2;
  if (len > 1e-12) {
    d1 = std::abs((x1 - x0) * dy - (y1 - y0) * dx) / len;
    d2 = std::abs((x2 - x0) * dy - (y2 - y0) * dx) / len;
  } else {
    d1 = std::hypot(x1 - x0, y1 - y0);
    d2 = std::hypot(x2 - x0, y2 - y0);
  }
  // The curve stays within 3/4 of the control points' distance from the chord.
  if (depth >= 24 || 0.75 * std::max(d1, d2) <= 0.01) {
    out->push_back({static_cast<float>(x3), static_cast<float>(y3)});
    return;
  }
  const double ax = (x0 + x1) / 2, ay = (y0 + y1) / 2, bx = (x1 + x2) / 2, by = (y1 + y2) / 2;
  const double cx = (x2 + x3) / 2, cy = (y2 + y3) / 2, abx = (ax + bx) / 2, aby = (ay + by) / 2;
  const double bcx = (bx + cx) / 2, bcy = (by + cy) / 2, mx = (abx + bcx) / 2, my = (aby + bcy) / 2;
  SubdivideCubic(x0, y0, ax, ay, abx, aby, mx, my, out, depth + 1);
  SubdivideCubic(mx, my, bcx, bcy, cx, cy, x3, y3, out, depth + 1);
}

// The figures of `path` mapped by `m`, flattened to 0.01 px.
inline std::vector<OracleFigure> OracleFlatten(const Path& path, const Matrix& m) {
  std::vector<OracleFigure> figs;
  const auto& pts = path.Points();
  size_t k = 0;
  PointF cur{};
  const auto map = [&](PointF p) { return m.Apply(p); };
  for (PathVerb v : path.Verbs()) {
    switch (v) {
      case PathVerb::Move:
        figs.push_back({});
        cur = map(pts[k++]);
        figs.back().points.push_back(cur);
        break;
      case PathVerb::Line:
        cur = map(pts[k++]);
        figs.back().points.push_back(cur);
        break;
      case PathVerb::Quad: {
        const PointF c = map(pts[k]), p = map(pts[k + 1]);
        k += 2;
        SubdivideCubic(cur.x, cur.y, cur.x + 2.0 / 3 * (c.x - cur.x), cur.y + 2.0 / 3 * (c.y - cur.y),
                       p.x + 2.0 / 3 * (c.x - p.x), p.y + 2.0 / 3 * (c.y - p.y), p.x, p.y,
                       &figs.back().points);
        cur = p;
        break;
      }
      case PathVerb::Cubic: {
        const PointF c1 = map(pts[k]), c2 = map(pts[k + 1]), p = map(pts[k + 2]);
        k += 3;
        SubdivideCubic(cur.x, cur.y, c1.x, c1.y, c2.x, c2.y, p.x, p.y, &figs.back().points);
        cur = p;
        break;
      }
      case PathVerb::Close:
        figs.back().closed = true;
        break;
    }
  }
  return figs;
}

class CoverageOracle {
 public:
  static constexpr int kGrid = 16;

  CoverageOracle(int width, int height) : w_(width), h_(height), cover_(size_t(width) * height) {}

  // Fill: every figure closed, samples with a non-zero (or odd) winding number.
  void Fill(const std::vector<OracleFigure>& figs, bool nonZero) {
    Segments(figs, true);
    Bucket(0);
    std::vector<std::pair<double, int>> xs;
    for (int row = 0; row < h_; ++row) {
      for (int sy = 0; sy < kGrid; ++sy) {
        const double y = row + (sy + 0.5) / kGrid;
        xs.clear();
        for (uint32_t i : rows_[row]) {
          const Seg& s = segs_[i];
          if ((s.y0 <= y) == (s.y1 <= y)) continue;
          const double t = (y - s.y0) / (s.y1 - s.y0);
          xs.push_back({s.x0 + t * (s.x1 - s.x0), s.y1 > s.y0 ? 1 : -1});
        }
        std::sort(xs.begin(), xs.end());
        int wind = 0;
        for (size_t i = 0; i < xs.size(); ++i) {
          wind += xs[i].second;
          const bool in = nonZero ? wind != 0 : (wind & 1) != 0;
          if (in && i + 1 < xs.size()) AddSpan(row, xs[i].first, xs[i + 1].first);
        }
      }
    }
  }

  // Stroke: samples within `half` of a segment of the outline.
  void Stroke(const std::vector<OracleFigure>& figs, double half) {
    Segments(figs, false);
    Bucket(half);
    std::vector<std::pair<double, double>> spans;
    for (int row = 0; row < h_; ++row) {
      for (int sy = 0; sy < kGrid; ++sy) {
        const double y = row + (sy + 0.5) / kGrid;
        spans.clear();
        for (uint32_t i : rows_[row]) {
          double a, b;
          if (CapsuleSpan(segs_[i], half, y, &a, &b)) spans.push_back({a, b});
        }
        std::sort(spans.begin(), spans.end());
        double ca = 0, cb = -1;
        for (const auto& s : spans) {
          if (cb < ca || s.first > cb) {
            if (cb >= ca) AddSpan(row, ca, cb);
            ca = s.first;
            cb = s.second;
          } else {
            cb = std::max(cb, s.second);
          }
        }
        if (cb >= ca) AddSpan(row, ca, cb);
      }
    }
  }

  // Coverage 0..1 of pixel (x, y).
  double At(int x, int y) const { return cover_[size_t(y) * w_ + x] / double(kGrid * kGrid); }

 private:
  void Segments(const std::vector<OracleFigure>& figs, bool closeAll) {
    segs_.clear();
    for (const OracleFigure& f : figs) {
      const size_t n = f.points.size();
      for (size_t i = 0; i + 1 < n; ++i) {
        segs_.push_back({f.points[i].x, f.points[i].y, f.points[i + 1].x, f.points[i + 1].y});
      }
      if ((closeAll || f.closed) && n > 1) {
        segs_.push_back({f.points[n - 1].x, f.points[n - 1].y, f.points[0].x, f.points[0].y});
      }
    }
  }
  void Bucket(double margin) {
    rows_.assign(size_t(h_), {});
    for (uint32_t i = 0; i < segs_.size(); ++i) {
      const Seg& s = segs_[i];
      const int r0 = std::max(0, int(std::floor(std::min(s.y0, s.y1) - margin)));
      const int r1 = std::min(h_ - 1, int(std::floor(std::max(s.y0, s.y1) + margin)));
      for (int r = r0; r <= r1; ++r) rows_[r].push_back(i);
    }
  }
  // Samples x = px + (i + 0.5) / kGrid with a <= x < b.
  void AddSpan(int row, double a, double b) {
    const double lo = std::ceil(a * kGrid - 0.5), hi = std::ceil(b * kGrid - 0.5);
    const long first = long(std::max(0.0, lo)), last = long(std::min(double(w_) * kGrid, hi));
    for (long s = first; s < last; ++s) ++cover_[size_t(row) * w_ + size_t(s / kGrid)];
  }
  // Where the line at height y meets the points within `half` of segment s:
  // the hull of its meetings with the two end discs and the band between them.
  static bool CapsuleSpan(const Seg& s, double half, double y, double* a, double* b) {
    double lo = INFINITY, hi = -INFINITY;
    const auto disc = [&](double cx, double cy) {
      const double dy = y - cy;
      if (std::abs(dy) > half) return;
      const double dx = std::sqrt(half * half - dy * dy);
      lo = std::min(lo, cx - dx);
      hi = std::max(hi, cx + dx);
    };
    disc(s.x0, s.y0);
    disc(s.x1, s.y1);
    const double ex = s.x1 - s.x0, ey = s.y1 - s.y0, len = std::hypot(ex, ey);
    if (len > 0) {
      const double ux = ex / len, uy = ey / len;
      // Along: 0 <= (x - x0) ux + (y - y0) uy <= len; across: |-(x - x0) uy + (y - y0) ux| <= half.
      double blo = -INFINITY, bhi = INFINITY;
      const auto constrain = [&](double c1, double c0, double mn, double mx) {
        if (std::abs(c1) < 1e-15) {
          if (c0 < mn || c0 > mx) bhi = -INFINITY;
          return;
        }
        double p = (mn - c0) / c1, q = (mx - c0) / c1;
        if (p > q) std::swap(p, q);
        blo = std::max(blo, p);
        bhi = std::min(bhi, q);
      };
      constrain(ux, -s.x0 * ux + (y - s.y0) * uy, 0, len);
      constrain(-uy, s.x0 * uy + (y - s.y0) * ux, -half, half);
      if (blo <= bhi) {
        lo = std::min(lo, blo);
        hi = std::max(hi, bhi);
      }
    }
    if (!(lo <= hi)) return false;
    *a = lo;
    *b = hi;
    return true;
  }

  int w_, h_;
  std::vector<uint16_t> cover_;
  std::vector<Seg> segs_;
  std::vector<std::vector<uint32_t>> rows_;
};

}  // namespace calligo::platform::testing
