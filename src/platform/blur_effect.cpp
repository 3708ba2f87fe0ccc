#include "blur_effect.h"

#include <cmath>

#include "bitmap.h"

namespace calligo::platform {

Status BlurEffect::SetParameters(float radius, bool expandEdge) {
  if (!std::isfinite(radius) || radius < 0.0f || radius > 255.0f) {
    return Fail(Status::InvalidParameter);
  }
  radius_ = radius;
  expandEdge_ = expandEdge;
  return Status::Ok;
}

}  // namespace calligo::platform

namespace calligo::platform {

Status BlurEffect::Apply(Bitmap&) { return Fail(Status::NotImplemented); }

}  // namespace calligo::platform
