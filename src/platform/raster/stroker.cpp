#include "stroker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "platform/deadline.h"

namespace calligo::platform::raster {

namespace {

// Halvings of a quarter arc: 2^-30 of a quarter turn is finer than any
// visible chord of a pen narrower than about 1e17 pixels.
constexpr int kMaxArcDepth = 30;

struct V {
  double x, y;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(double s, V a) { return {s * a.x, s * a.y}; }

class FigureStroker {
 public:
  FigureStroker(const StrokeStyle& style, const Matrix& toDevice, const Box& visible, Outline* out)
      : style_(style), toDevice_(toDevice), visible_(visible), out_(out) {
    reach_ = style.halfWidth * MaxScale(toDevice);
  }

  // Widens one figure. A figure whose stroke lies wholly off the visible box
  // adds nothing; one wholly on it is widened once per shape: the figures of
  // a text repeat glyph by glyph, translated, and so do their strokes. Shapes
  // match when their points relative to the first are exactly equal (the
  // differences of two floats are exact in double), so a replayed copy is the
  // figure's own stroke but for the rounding of the last translation.
  void Stroke(const PointF* pts, uint32_t count, bool closed) {
    Bounds(pts, count);
    if (box_.x1 + reach_ < visible_.x0 || box_.x0 - reach_ > visible_.x1 ||
        box_.y1 + reach_ < visible_.y0 || box_.y0 - reach_ > visible_.y1) {
      return;
    }
    const bool whole = std::isfinite(reach_) && box_.x0 - reach_ >= visible_.x0 &&
                       box_.x1 + reach_ <= visible_.x1 && box_.y0 - reach_ >= visible_.y0 &&
                       box_.y1 + reach_ <= visible_.y1;
    if (!whole) {
      StrokeFigure(pts, count, closed, nullptr);
      return;
    }
    const V origin{pts[0].x, pts[0].y};
    key_.clear();
    key_.push_back(closed ? 1 : 0);
    for (uint32_t i = 0; i < count; ++i) {
      key_.push_back(Bits(pts[i].x - origin.x));
      key_.push_back(Bits(pts[i].y - origin.y));
    }
    uint64_t hash = 1469598103934665603ull;
    for (int64_t k : key_) hash = (hash ^ static_cast<uint64_t>(k)) * 1099511628211ull;
    auto range = cache_.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
      const Widened& w = widened_[it->second];
      if (w.key == key_) {
        Replay(w, origin);
        return;
      }
    }
    Widened w;
    w.key = key_;
    StrokeFigure(pts, count, closed, &w);
    for (V& q : w.points) q = q - origin;
    Replay(w, origin);
    cache_.emplace(hash, widened_.size());
    widened_.push_back(std::move(w));
  }

 private:
  // A widened figure relative to its first point: its contours' points and
  // one past the last point of each.
  struct Widened {
    std::vector<int64_t> key;
    std::vector<V> points;
    std::vector<uint32_t> ends;
  };

  static int64_t Bits(double v) {
    int64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  }

  void Bounds(const PointF* pts, uint32_t count) {
    Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (uint32_t i = 0; i < count; ++i) {
      const double x = toDevice_.m11 * pts[i].x + toDevice_.m21 * pts[i].y + toDevice_.dx;
      const double y = toDevice_.m12 * pts[i].x + toDevice_.m22 * pts[i].y + toDevice_.dy;
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x);
      b.y1 = std::max(b.y1, y);
    }
    box_ = b;
  }

  void Replay(const Widened& w, V origin) {
    uint32_t begin = 0;
    for (uint32_t end : w.ends) {
      out_->BeginContour();
      for (uint32_t i = begin; i < end; ++i) Emit(origin + w.points[i]);
      begin = end;
    }
    out_->EndContour();
  }

  void StrokeFigure(const PointF* pts, uint32_t count, bool closed, Widened* record) {
    record_ = record;
    if (!Load(pts, count, closed)) return;
    const size_t n = p_.size();
    const size_t m = closed ? n : n - 1;
    d_.resize(m);
    nrm_.resize(m);
    len_.resize(m);
    for (size_t i = 0; i < m; ++i) {
      const V e = p_[(i + 1) % n] - p_[i];
      len_[i] = std::hypot(e.x, e.y);
      d_[i] = (1.0 / len_[i]) * e;
      nrm_[i] = {-d_[i].y, d_[i].x};
    }
    const double h = style_.halfWidth;
    plus_.clear();
    minus_.clear();
    if (!closed) {
      plus_.push_back(p_[0] + h * nrm_[0]);
      minus_.push_back(p_[0] - h * nrm_[0]);
    }
    // Joins at every inner vertex, and for a closed figure at its first too.
    for (size_t v = 1; v < m; ++v) Join(v, v - 1, v);
    if (closed) Join(0, m - 1, 0);
    if (!closed) {
      plus_.push_back(p_[n - 1] + h * nrm_[m - 1]);
      minus_.push_back(p_[n - 1] - h * nrm_[m - 1]);
      BeginContour();
      for (V q : plus_) Put(q);
      for (size_t i = minus_.size(); i-- > 0;) Put(minus_[i]);
      EndContour();
    } else {
      BeginContour();
      for (V q : plus_) Put(q);
      BeginContour();
      for (size_t i = minus_.size(); i-- > 0;) Put(minus_[i]);
      EndContour();
    }
  }

  // Emits, or records for the cache (emitted when the figure is replayed).
  void BeginContour() {
    if (record_ == nullptr) return out_->BeginContour();
    EndContour();
  }
  void EndContour() {
    if (record_ == nullptr) return out_->EndContour();
    const uint32_t n = static_cast<uint32_t>(record_->points.size());
    if (record_->ends.empty() ? n > 0 : record_->ends.back() != n) record_->ends.push_back(n);
  }
  void Put(V q) {
    if (record_ == nullptr) return Emit(q);
    record_->points.push_back(q);
  }

  // Copies the points, dropping repeats; false when no segment remains.
  bool Load(const PointF* pts, uint32_t count, bool closed) {
    p_.clear();
    const double eps = style_.tolerance * 1e-3;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (uint32_t i = 0; i < count; ++i) {
      const V q{pts[i].x, pts[i].y};
      if (!p_.empty() && std::abs(q.x - p_.back().x) <= eps && std::abs(q.y - p_.back().y) <= eps) {
        continue;
      }
      p_.push_back(q);
      x0 = std::min(x0, q.x);
      y0 = std::min(y0, q.y);
      x1 = std::max(x1, q.x);
      y1 = std::max(y1, q.y);
    }
    if (closed && p_.size() > 1 && std::abs(p_.back().x - p_[0].x) <= eps &&
        std::abs(p_.back().y - p_[0].y) <= eps) {
      p_.pop_back();
    }
    // A shortcut removes one layer of the doubly covered ground at a vertex;
    // a point that lay in every vertex's detour (each within 2 half widths of
    // its vertex) could lose all its layers, which needs the whole figure to
    // fit within 4 half widths.
    shortcuts_ = std::max(x1 - x0, y1 - y0) > 4.5 * style_.halfWidth;
    return p_.size() >= 2;
  }

  void Join(size_t v, size_t a, size_t b) {
    const double h = style_.halfWidth;
    const V p = p_[v];
    const double cross = d_[a].x * d_[b].y - d_[a].y * d_[b].x;
    const double dot = d_[a].x * d_[b].x + d_[a].y * d_[b].y;
    const V na = nrm_[a], nb = nrm_[b];
    if (cross == 0 && dot > 0) {
      plus_.push_back(p + h * na);
      minus_.push_back(p - h * na);
      return;
    }
    const double angle = std::atan2(cross, dot);
    // Turning toward +normal puts the plus side inside.
    const bool plusInner = angle > 0;
    std::vector<V>& inner = plusInner ? plus_ : minus_;
    std::vector<V>& outer = plusInner ? minus_ : plus_;
    const double si = plusInner ? 1.0 : -1.0;
    // The crossing X of the inner offset lines lies h tan(turn / 2) past the
    // vertex along both segments and each rectangle's inner corner h sin(turn)
    // into the other: with segments that long, the detour's corners and X lie
    // in both rectangles. Turns up to 120 degrees keep X within 2 h of the
    // vertex, which the figure-size guard in Load relies on.
    const double sinTurn = std::abs(cross);
    const double reach = h * std::max(sinTurn, sinTurn / (1.0 + dot));
    if (shortcuts_ && dot >= -0.5 && len_[a] >= reach && len_[b] >= reach) {
      inner.push_back(p + (si * h / (1.0 + dot)) * (na + nb));
    } else {
      inner.push_back(p + si * h * na);
      inner.push_back(p);
      inner.push_back(p + si * h * nb);
    }
    const double so = -si;
    const V ua = so * na;
    outer.push_back(p + h * ua);
    switch (style_.join) {
      case LineJoin::Round: {
        // Quarter turns at most, each refined where it can be seen.
        const int quarters = static_cast<int>(std::ceil(std::abs(angle) / (0.5 * M_PI) - 1e-9));
        const double step = angle / std::max(quarters, 1);
        V u = ua;
        for (int i = 1; i <= quarters; ++i) {
          const V next = i == quarters ? so * nb : V{u.x * std::cos(step) - u.y * std::sin(step),
                                                     u.x * std::sin(step) + u.y * std::cos(step)};
          Arc(outer, p, u, next, step, 0);
          if (i < quarters) outer.push_back(p + h * next);
          u = next;
        }
        break;
      }
      case LineJoin::Miter:
        if (dot > -1.0 + 1e-12 && std::sqrt(2.0 / (1.0 + dot)) <= style_.miterLimit) {
          outer.push_back(p + (so * h / (1.0 + dot)) * (na + nb));
        }
        break;
      case LineJoin::Bevel:
        break;
    }
    outer.push_back(p + so * h * nb);
  }

  // Pushes the inner points of the arc of radius h around p from direction
  // u0 to u1 (turning by angle, at most a quarter turn). An arc splits in
  // halves until its chord lies within the tolerance, except where the
  // triangle of its ends and tangents is out of sight: the chord and the arc
  // differ only inside that triangle.
  void Arc(std::vector<V>& out, V p, V u0, V u1, double angle, int depth) {
    const double h = style_.halfWidth;
    if (h * (1.0 - std::cos(0.5 * angle)) <= style_.tolerance || depth >= kMaxArcDepth) return;
    const V t = p + (h / (1.0 + u0.x * u1.x + u0.y * u1.y)) * (u0 + u1);
    if (!Visible({p + h * u0, p + h * u1, t})) return;
    V mid = u0 + u1;
    const double len = std::hypot(mid.x, mid.y);
    mid = (1.0 / len) * mid;
    Arc(out, p, u0, mid, 0.5 * angle, depth + 1);
    out.push_back(p + h * mid);
    Arc(out, p, mid, u1, 0.5 * angle, depth + 1);
  }

  bool Visible(std::initializer_list<V> pts) const {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (V q : pts) {
      const double x = toDevice_.m11 * q.x + toDevice_.m21 * q.y + toDevice_.dx;
      const double y = toDevice_.m12 * q.x + toDevice_.m22 * q.y + toDevice_.dy;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
    return !(x1 < visible_.x0 || x0 > visible_.x1 || y1 < visible_.y0 || y0 > visible_.y1);
  }

  void Emit(V q) {
    const double x = toDevice_.m11 * q.x + toDevice_.m21 * q.y + toDevice_.dx;
    const double y = toDevice_.m12 * q.x + toDevice_.m22 * q.y + toDevice_.dy;
    out_->Add({static_cast<float>(x), static_cast<float>(y)});
  }

  const StrokeStyle& style_;
  Matrix toDevice_;
  Box visible_;
  Outline* out_;
  double reach_ = 0;  // half the pen in device pixels
  Box box_{};         // of the current figure, in device pixels
  Widened* record_ = nullptr;
  std::vector<int64_t> key_;
  std::unordered_multimap<uint64_t, size_t> cache_;  // key hash -> widened_
  std::vector<Widened> widened_;
  bool shortcuts_ = false;
  std::vector<V> p_, d_, nrm_, plus_, minus_;
  std::vector<double> len_;
};

}  // namespace

void StrokePolylines(const Polylines& in, const StrokeStyle& style, const Matrix& toDevice,
                     const Box& visible, Outline* out) {
  if (!(style.halfWidth > 0) || !std::isfinite(style.halfWidth)) return;
  FigureStroker stroker(style, toDevice, visible, out);
  for (const Polyline& line : in.lines) {
    CheckDeadline();
    stroker.Stroke(in.points.data() + line.begin, line.end - line.begin, line.closed);
  }
  out->EndContour();
}

}  // namespace calligo::platform::raster
