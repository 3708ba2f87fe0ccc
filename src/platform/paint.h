#pragma once
// What paints: a solid brush for fills, a pen for strokes.

#include <cstdint>

#include "status.h"

namespace calligo::platform {

class SolidBrush : public StatusHolder {
 public:
  explicit SolidBrush(uint32_t argb) : color_(argb) {}
  uint32_t Color() const { return color_; }

 private:
  uint32_t color_;
};

enum class LineJoin : int32_t { Miter = 0, Bevel = 1, Round = 2 };

// A pen `width` world units wide, centred on the outline.
class Pen : public StatusHolder {
 public:
  Pen(uint32_t argb, float width) : color_(argb), width_(width) {}
  uint32_t Color() const { return color_; }
  float Width() const { return width_; }
  Status SetLineJoin(LineJoin join) {
    join_ = join;
    return Status::Ok;
  }
  LineJoin GetLineJoin() const { return join_; }

 private:
  uint32_t color_;
  float width_;
  LineJoin join_ = LineJoin::Miter;
};

}  // namespace calligo::platform
