#include "stroker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "workers.h"

namespace calligo::platform::raster {

namespace {

// Halvings of a quarter arc: 2^-30 of a quarter turn is finer than any
// visible chord of a pen narrower than about 1e17 pixels.
constexpr int kMaxArcDepth = 30;

int64_t Bits(double v) {
  int64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// What a widened figure is written into: points and contour ends.
struct WidenedOut {
  std::vector<PointD>* points;
  std::vector<uint32_t>* ends;
};

// Widens one figure at a time; its vectors are the scratch of one thread.
class FigureWidener {
 public:
  void Setup(const StrokeStyle& style, const Matrix& toDevice, const Box& visible) {
    style_ = style;
    toDevice_ = toDevice;
    visible_ = visible;
  }

  // Widens the figure into `out`, in the polylines' units.
  void Widen(const PointF* pts, uint32_t count, bool closed, WidenedOut out) {
    out_ = out;
    if (!Load(pts, count, closed)) return;
    const size_t n = p_.size();
    const size_t m = closed ? n : n - 1;
    d_.resize(m);
    nrm_.resize(m);
    len_.resize(m);
    for (size_t i = 0; i < m; ++i) {
      const PointD e = p_[(i + 1) % n] - p_[i];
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
      for (PointD q : plus_) Put(q);
      for (size_t i = minus_.size(); i-- > 0;) Put(minus_[i]);
      EndContour();
    } else {
      BeginContour();
      for (PointD q : plus_) Put(q);
      BeginContour();
      for (size_t i = minus_.size(); i-- > 0;) Put(minus_[i]);
      EndContour();
    }
  }


 private:
  void BeginContour() { EndContour(); }
  void EndContour() {
    const uint32_t n = static_cast<uint32_t>(out_.points->size());
    if (out_.ends->empty() ? n > 0 : out_.ends->back() != n) out_.ends->push_back(n);
  }
  void Put(PointD q) { out_.points->push_back(q); }

  // Copies the points, dropping repeats; false when no segment remains.
  bool Load(const PointF* pts, uint32_t count, bool closed) {
    p_.clear();
    const double eps = style_.tolerance * 1e-3;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (uint32_t i = 0; i < count; ++i) {
      const PointD q{pts[i].x, pts[i].y};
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
    const PointD p = p_[v];
    const double cross = d_[a].x * d_[b].y - d_[a].y * d_[b].x;
    const double dot = d_[a].x * d_[b].x + d_[a].y * d_[b].y;
    const PointD na = nrm_[a], nb = nrm_[b];
    if (cross == 0 && dot > 0) {
      plus_.push_back(p + h * na);
      minus_.push_back(p - h * na);
      return;
    }
    const double angle = std::atan2(cross, dot);
    // Turning toward +normal puts the plus side inside.
    const bool plusInner = angle > 0;
    std::vector<PointD>& inner = plusInner ? plus_ : minus_;
    std::vector<PointD>& outer = plusInner ? minus_ : plus_;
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
    const PointD ua = so * na;
    outer.push_back(p + h * ua);
    switch (style_.join) {
      case LineJoin::Round: {
        // Quarter turns at most, each refined where it can be seen.
        const int quarters = static_cast<int>(std::ceil(std::abs(angle) / (0.5 * M_PI) - 1e-9));
        const double step = angle / std::max(quarters, 1);
        PointD u = ua;
        for (int i = 1; i <= quarters; ++i) {
          const PointD next = i == quarters ? so * nb : PointD{u.x * std::cos(step) - u.y * std::sin(step),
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
  void Arc(std::vector<PointD>& out, PointD p, PointD u0, PointD u1, double angle, int depth) {
    const double h = style_.halfWidth;
    if (h * (1.0 - std::cos(0.5 * angle)) <= style_.tolerance || depth >= kMaxArcDepth) return;
    const PointD t = p + (h / (1.0 + u0.x * u1.x + u0.y * u1.y)) * (u0 + u1);
    if (!Visible({p + h * u0, p + h * u1, t})) return;
    PointD mid = u0 + u1;
    const double len = std::hypot(mid.x, mid.y);
    mid = (1.0 / len) * mid;
    Arc(out, p, u0, mid, 0.5 * angle, depth + 1);
    out.push_back(p + h * mid);
    Arc(out, p, mid, u1, 0.5 * angle, depth + 1);
  }

  bool Visible(std::initializer_list<PointD> pts) const {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (PointD q : pts) {
      const double x = toDevice_.m11 * q.x + toDevice_.m21 * q.y + toDevice_.dx;
      const double y = toDevice_.m12 * q.x + toDevice_.m22 * q.y + toDevice_.dy;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
    return !(x1 < visible_.x0 || x0 > visible_.x1 || y1 < visible_.y0 || y0 > visible_.y1);
  }

  StrokeStyle style_;
  Matrix toDevice_;
  Box visible_{};
  WidenedOut out_{};
  bool shortcuts_ = false;
  std::vector<PointD> p_, d_, nrm_, plus_, minus_;
  std::vector<double> len_;
};

}  // namespace

void StrokeOutline::Build(const Polylines& in, const StrokeStyle& style, const Matrix& toDevice,
                          const Box& visible, Workers* workers) {
  figures_.clear();
  widened_.clear();
  byPart_.clear();
  partEnds_.clear();
  toDevice_ = toDevice;
  if (!(style.halfWidth > 0) || !std::isfinite(style.halfWidth)) return;
  // Half the pen in device pixels, and how far from its figure's points a
  // stroke's outline may reach: an arc lies within half the pen, the cut
  // short inner corner of a turn up to 120 degrees within twice that, a
  // miter within the miter limit; one pixel more covers the rounding.
  const double reach = style.halfWidth * MaxScale(toDevice);
  const double spread =
      reach * (style.join == LineJoin::Miter ? std::max(2.0, style.miterLimit) : 2.0) + 1.0;

  // Which figures show, and which repeat an earlier one: those that lie
  // whole on the visible box are matched by their points relative to the
  // first (the differences of two floats are exact in double), so a replayed
  // copy is the figure's own stroke but for the rounding of the last
  // translation.
  std::unordered_multimap<uint64_t, uint32_t> shapes;  // key hash -> widened_
  std::vector<std::vector<int64_t>> keys;              // of each widened_, empty if not whole
  std::vector<uint32_t> widenFrom;                     // the figure each widened_ comes from
  std::vector<int64_t> key;
  for (uint32_t li = 0; li < in.lines.size(); ++li) {
    const Polyline& line = in.lines[li];
    const PointF* pts = in.points.data() + line.begin;
    const uint32_t count = line.end - line.begin;
    Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (uint32_t i = 0; i < count; ++i) {
      const double x = toDevice.m11 * pts[i].x + toDevice.m21 * pts[i].y + toDevice.dx;
      const double y = toDevice.m12 * pts[i].x + toDevice.m22 * pts[i].y + toDevice.dy;
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x);
      b.y1 = std::max(b.y1, y);
    }
    if (b.x1 + reach < visible.x0 || b.x0 - reach > visible.x1 || b.y1 + reach < visible.y0 ||
        b.y0 - reach > visible.y1) {
      continue;
    }
    const bool whole = std::isfinite(reach) && b.x0 - reach >= visible.x0 &&
                       b.x1 + reach <= visible.x1 && b.y0 - reach >= visible.y0 &&
                       b.y1 + reach <= visible.y1;
    Figure f{li, 0, whole, PointD{}, b.y0 - spread, b.y1 + spread};
    const uint32_t figure = static_cast<uint32_t>(figures_.size());
    if (!whole) {
      f.widened = static_cast<uint32_t>(widened_.size());
      widened_.emplace_back();
      keys.emplace_back();
      widenFrom.push_back(figure);
      figures_.push_back(f);
      continue;
    }
    f.origin = {pts[0].x, pts[0].y};
    key.clear();
    key.push_back(line.closed ? 1 : 0);
    for (uint32_t i = 0; i < count; ++i) {
      key.push_back(Bits(pts[i].x - f.origin.x));
      key.push_back(Bits(pts[i].y - f.origin.y));
    }
    uint64_t hash = 1469598103934665603ull;
    for (int64_t k : key) hash = (hash ^ static_cast<uint64_t>(k)) * 1099511628211ull;
    bool found = false;
    auto range = shapes.equal_range(hash);
    for (auto it = range.first; it != range.second && !found; ++it) {
      if (keys[it->second] == key) {
        f.widened = it->second;
        found = true;
      }
    }
    if (!found) {
      f.widened = static_cast<uint32_t>(widened_.size());
      shapes.emplace(hash, f.widened);
      widened_.emplace_back();
      keys.push_back(key);
      widenFrom.push_back(figure);
    }
    figures_.push_back(f);
  }

  // Every distinct figure widened on its own, on whichever thread is free.
  const auto widen = [&](size_t w) {
    thread_local FigureWidener widener;
    const Figure& f = figures_[widenFrom[w]];
    const Polyline& line = in.lines[f.line];
    Widened& out = widened_[w];
    widener.Setup(style, toDevice, visible);
    widener.Widen(in.points.data() + line.begin, line.end - line.begin, line.closed,
                  {&out.points, &out.ends});
    if (f.replayed) {
      for (PointD& q : out.points) q = q - f.origin;
    }
  };
  if (workers != nullptr) {
    workers->ForEach(widened_.size(), widen);
  } else {
    for (size_t w = 0; w < widened_.size(); ++w) widen(w);
  }

  // Groups of figures whose rows overlap, in the order of their rows.
  const size_t n = figures_.size();
  if (n == 0) return;
  std::vector<uint32_t> byTop(n);
  std::iota(byTop.begin(), byTop.end(), 0u);
  bool finite = true;
  for (const Figure& f : figures_) finite = finite && std::isfinite(f.rowTop + f.rowBottom);
  std::vector<uint32_t> partOf(n, 0);
  size_t parts = 1;
  if (finite && n > 1) {
    std::sort(byTop.begin(), byTop.end(),
              [&](uint32_t a, uint32_t b) { return figures_[a].rowTop < figures_[b].rowTop; });
    // Outline points per group, which scan conversion costs in proportion to.
    std::vector<size_t> groupWeight;
    std::vector<uint32_t> groupOf(n);
    double bottom = -INFINITY;
    size_t total = 0;
    for (uint32_t i : byTop) {
      const Figure& f = figures_[i];
      if (groupWeight.empty() || std::floor(f.rowTop) > std::ceil(bottom)) groupWeight.push_back(0);
      bottom = std::max(bottom, f.rowBottom);
      groupOf[i] = static_cast<uint32_t>(groupWeight.size() - 1);
      const size_t weight = widened_[f.widened].points.size() + 1;
      groupWeight.back() += weight;
      total += weight;
    }
    // A part per group; beyond kMaxParts groups, consecutive groups joined
    // into parts of about equal weight.
    const size_t groups = groupWeight.size();
    std::vector<uint32_t> partOfGroup(groups);
    size_t sum = 0, part = 0;
    for (size_t g = 0; g < groups; ++g) {
      partOfGroup[g] = static_cast<uint32_t>(part);
      sum += groupWeight[g];
      if (part + 1 < std::min(groups, kMaxParts) &&
          (groups <= kMaxParts || sum * kMaxParts >= (part + 1) * total)) {
        ++part;
      }
    }
    parts = part + 1;
    for (size_t i = 0; i < n; ++i) partOf[i] = partOfGroup[groupOf[i]];
  }
  // Each part's figures in their order among all.
  partEnds_.assign(parts, 0);
  for (uint32_t p : partOf) ++partEnds_[p];
  std::partial_sum(partEnds_.begin(), partEnds_.end(), partEnds_.begin());
  byPart_.resize(n);
  std::vector<uint32_t> fill(parts, 0);
  for (size_t p = 1; p < parts; ++p) fill[p] = partEnds_[p - 1];
  for (uint32_t i = 0; i < n; ++i) byPart_[fill[partOf[i]]++] = i;
}

void StrokeOutline::Append(const Figure& f, Outline* out) const {
  const Widened& w = widened_[f.widened];
  uint32_t begin = 0;
  for (uint32_t end : w.ends) {
    out->BeginContour();
    for (uint32_t i = begin; i < end; ++i) {
      const PointD q = Map(toDevice_, f.replayed ? f.origin + w.points[i] : w.points[i]);
      out->Add({static_cast<float>(q.x), static_cast<float>(q.y)});
    }
    begin = end;
  }
  out->EndContour();
}

void StrokeOutline::AppendPart(size_t k, Outline* out) const {
  const uint32_t begin = k == 0 ? 0 : partEnds_[k - 1];
  for (uint32_t i = begin; i < partEnds_[k]; ++i) Append(figures_[byPart_[i]], out);
  out->EndContour();
}

void StrokeOutline::AppendAll(Outline* out) const {
  for (const Figure& f : figures_) Append(f, out);
  out->EndContour();
}

void StrokePolylines(const Polylines& in, const StrokeStyle& style, const Matrix& toDevice,
                     const Box& visible, Outline* out) {
  StrokeOutline stroke;
  stroke.Build(in, style, toDevice, visible, nullptr);
  stroke.AppendAll(out);
}

}  // namespace calligo::platform::raster
