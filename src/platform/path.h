#pragma once
// A path: figures of lines, quadratic and cubic curves in float coordinates,
// filled with the alternate (even-odd) or winding (non-zero) rule.

#include <cstdint>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "status.h"

namespace calligo::platform {

class FontFamily;
class StringFormat;

enum class FillMode : int32_t { Alternate = 0, Winding = 1 };

enum class PathVerb : uint8_t {
  Move,   // starts a figure at one point
  Line,   // one point
  Quad,   // control point, end point
  Cubic,  // two control points, end point
  Close,  // closes the current figure; no point
};

class Path : public StatusHolder {
 public:
  explicit Path(FillMode mode = FillMode::Alternate) : fillMode_(mode) {}

  FillMode GetFillMode() const { return fillMode_; }
  void SetFillMode(FillMode mode) { fillMode_ = mode; }

  void MoveTo(PointF p);
  void LineTo(PointF p);
  void QuadTo(PointF c, PointF p);
  void CubicTo(PointF c1, PointF c2, PointF p);
  void Close();

  // Adds a closed rectangle figure. A rectangle with a non-finite field is refused.
  Status AddRectangle(const RectF& rect);
  // Appends the outlines of `text`, laid out with `format` in `layout` at
  // `emSize` pixels and `style` (FontStyle bits), in the path's coordinates.
  // Defined by the text part of the platform.
  Status AddString(std::u16string_view text, const FontFamily& family, int32_t style, float emSize,
                   const RectF& layout, const StringFormat& format);
  Status Reset();
  // Transforms every point; a non-finite matrix is refused and the path stays.
  Status Transform(const Matrix& m);
  void Append(const Path& other);

  bool IsEmpty() const { return verbs_.empty(); }
  // Bounds of all points, control points included; {0,0,0,0} when empty.
  RectF ControlBounds() const;

  const std::vector<PathVerb>& Verbs() const { return verbs_; }
  const std::vector<PointF>& Points() const { return points_; }

 private:
  void EnsureFigure();

  FillMode fillMode_;
  std::vector<PathVerb> verbs_;
  std::vector<PointF> points_;
  bool figureOpen_ = false;
  PointF figureStart_{};
};

}  // namespace calligo::platform
