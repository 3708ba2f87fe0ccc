#include "path.h"

#include <algorithm>
#include <cmath>

namespace calligo::platform {

void Path::EnsureFigure() {
  if (!figureOpen_) {
    const PointF start = points_.empty() ? PointF{} : points_.back();
    verbs_.push_back(PathVerb::Move);
    points_.push_back(start);
    figureStart_ = start;
    figureOpen_ = true;
  }
}

void Path::MoveTo(PointF p) {
  verbs_.push_back(PathVerb::Move);
  points_.push_back(p);
  figureStart_ = p;
  figureOpen_ = true;
}

void Path::LineTo(PointF p) {
  EnsureFigure();
  verbs_.push_back(PathVerb::Line);
  points_.push_back(p);
}

void Path::QuadTo(PointF c, PointF p) {
  EnsureFigure();
  verbs_.push_back(PathVerb::Quad);
  points_.push_back(c);
  points_.push_back(p);
}

void Path::CubicTo(PointF c1, PointF c2, PointF p) {
  EnsureFigure();
  verbs_.push_back(PathVerb::Cubic);
  points_.push_back(c1);
  points_.push_back(c2);
  points_.push_back(p);
}

void Path::Close() {
  if (!figureOpen_) return;
  verbs_.push_back(PathVerb::Close);
  figureOpen_ = false;
}

Status Path::AddRectangle(const RectF& r) {
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) ||
      !std::isfinite(r.height)) {
    return Fail(Status::InvalidParameter);
  }
  MoveTo({r.x, r.y});
  LineTo({r.x + r.width, r.y});
  LineTo({r.x + r.width, r.y + r.height});
  LineTo({r.x, r.y + r.height});
  Close();
  return Status::Ok;
}

Status Path::Reset() {
  verbs_.clear();
  points_.clear();
  figureOpen_ = false;
  return Status::Ok;
}

Status Path::Transform(const Matrix& m) {
  if (!m.IsFinite()) return Fail(Status::InvalidParameter);
  for (PointF& p : points_) p = m.Apply(p);
  figureStart_ = m.Apply(figureStart_);
  return Status::Ok;
}

void Path::Append(const Path& other) {
  if (other.IsEmpty()) return;
  verbs_.insert(verbs_.end(), other.verbs_.begin(), other.verbs_.end());
  points_.insert(points_.end(), other.points_.begin(), other.points_.end());
  figureOpen_ = other.figureOpen_;
  figureStart_ = other.figureStart_;
}

RectF Path::ControlBounds() const {
  if (points_.empty()) return {};
  float x0 = points_[0].x, y0 = points_[0].y, x1 = x0, y1 = y0;
  for (const PointF& p : points_) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace calligo::platform
