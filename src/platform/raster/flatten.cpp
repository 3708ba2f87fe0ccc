#include "flatten.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "point.h"

namespace calligo::platform::raster {

namespace {

// Beyond this many chords per curve the tolerance gives way: only curves
// millions of pixels long get here.
constexpr double kMaxChordsPerCurve = 16384;

class FigureBuilder {
 public:
  FigureBuilder(double tolerance, const Matrix& toDevice, const Box& visible, Polylines* out)
      : tol_(tolerance), toDevice_(toDevice), visible_(visible), out_(out) {}

  void Start(PointD p) {
    Finish(false);
    begin_ = static_cast<uint32_t>(out_->points.size());
    ok_ = IsFinite(p);
    open_ = true;
    Push(p);
  }
  void Line(PointD p) {
    ok_ = ok_ && IsFinite(p);
    Push(p);
  }
  void Quad(PointD c, PointD p) {
    ok_ = ok_ && IsFinite(c) && IsFinite(p);
    if (!ok_) return;
    const PointD a = last_;
    if (Hidden({a, c, p})) return Push(p);
    const double ddx = a.x - 2 * c.x + p.x, ddy = a.y - 2 * c.y + p.y;
    const int n = Chords(0.25 * std::hypot(ddx, ddy));
    for (int i = 1; i < n; ++i) {
      const double t = double(i) / n, u = 1 - t;
      Push({u * u * a.x + 2 * u * t * c.x + t * t * p.x, u * u * a.y + 2 * u * t * c.y + t * t * p.y});
    }
    Push(p);
  }
  void Cubic(PointD c1, PointD c2, PointD p) {
    ok_ = ok_ && IsFinite(c1) && IsFinite(c2) && IsFinite(p);
    if (!ok_) return;
    const PointD a = last_;
    if (Hidden({a, c1, c2, p})) return Push(p);
    const double m1 = std::hypot(a.x - 2 * c1.x + c2.x, a.y - 2 * c1.y + c2.y);
    const double m2 = std::hypot(c1.x - 2 * c2.x + p.x, c1.y - 2 * c2.y + p.y);
    const int n = Chords(0.75 * std::max(m1, m2));
    for (int i = 1; i < n; ++i) {
      const double t = double(i) / n, u = 1 - t;
      const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
      Push({b0 * a.x + b1 * c1.x + b2 * c2.x + b3 * p.x, b0 * a.y + b1 * c1.y + b2 * c2.y + b3 * p.y});
    }
    Push(p);
  }
  void Finish(bool closed) {
    if (!open_) return;
    open_ = false;
    const uint32_t end = static_cast<uint32_t>(out_->points.size());
    if (!ok_ || end - begin_ < 2) {
      out_->points.resize(begin_);
      return;
    }
    out_->lines.push_back({begin_, end, closed});
  }
  bool Open() const { return open_; }

 private:
  // Wang's bound: n chords keep a polynomial curve within `bound` / n^2 of them.
  int Chords(double bound) const {
    const double n = std::ceil(std::sqrt(bound / tol_));
    if (!(n > 1)) return 1;
    return static_cast<int>(std::min(n, kMaxChordsPerCurve));
  }
  bool Hidden(std::initializer_list<PointD> pts) const {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (PointD q : pts) {
      const PointD d = Map(toDevice_, q);
      x0 = std::min(x0, d.x);
      y0 = std::min(y0, d.y);
      x1 = std::max(x1, d.x);
      y1 = std::max(y1, d.y);
    }
    return x1 < visible_.x0 || x0 > visible_.x1 || y1 < visible_.y0 || y0 > visible_.y1;
  }
  void Push(PointD p) {
    last_ = p;
    out_->points.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
  }

  double tol_;
  Matrix toDevice_;
  Box visible_;
  Polylines* out_;
  uint32_t begin_ = 0;
  bool ok_ = true;
  bool open_ = false;
  PointD last_{};
};

}  // namespace

double MaxScale(const Matrix& m) {
  // Largest singular value of the linear part.
  const double a = m.m11, b = m.m12, c = m.m21, d = m.m22;
  const double s1 = a * a + b * b + c * c + d * d;
  const double det = a * d - b * c;
  const double disc = std::sqrt(std::max(0.0, s1 * s1 - 4 * det * det));
  return std::sqrt(0.5 * (s1 + disc));
}

void FlattenPath(const Path& path, const Matrix& m, double tolerance, const Matrix& toDevice,
                 const Box& visible, Polylines* out) {
  FigureBuilder fig(tolerance, toDevice, visible, out);
  const std::vector<PointF>& pts = path.Points();
  size_t k = 0;
  for (PathVerb v : path.Verbs()) {
    const size_t need = v == PathVerb::Cubic ? 3 : v == PathVerb::Quad ? 2 : v == PathVerb::Close ? 0 : 1;
    if (k + need > pts.size()) break;
    switch (v) {
      case PathVerb::Move:
        fig.Start(Map(m, pts[k]));
        k += 1;
        break;
      case PathVerb::Line:
        if (fig.Open()) fig.Line(Map(m, pts[k]));
        k += 1;
        break;
      case PathVerb::Quad:
        if (fig.Open()) fig.Quad(Map(m, pts[k]), Map(m, pts[k + 1]));
        k += 2;
        break;
      case PathVerb::Cubic:
        if (fig.Open()) fig.Cubic(Map(m, pts[k]), Map(m, pts[k + 1]), Map(m, pts[k + 2]));
        k += 3;
        break;
      case PathVerb::Close:
        fig.Finish(true);
        break;
    }
  }
  fig.Finish(false);
}

}  // namespace calligo::platform::raster
