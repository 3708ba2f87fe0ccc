#include "blur_effect.h"

#include <cmath>

#include "alpha_mask.h"
#include "bitmap.h"
#include "raster/box_blur.h"

namespace calligo::platform {

Status BlurEffect::SetParameters(float radius, bool expandEdge) {
  if (!std::isfinite(radius) || radius < 0.0f || radius > 255.0f) {
    return Fail(Status::InvalidParameter);
  }
  radius_ = radius;
  expandEdge_ = expandEdge;
  return Status::Ok;
}

Status BlurEffect::Apply(Bitmap& bitmap) {
  if (bitmap.Pixels() == nullptr) return Fail(Status::InvalidParameter);
  if (radius_ == 0.0f) return Status::Ok;
  raster::GaussianBlur(bitmap.Pixels(), bitmap.Width(), bitmap.Height(), 0.5 * radius_,
                       expandEdge_, &scratch_);
  return Status::Ok;
}

Status BlurEffect::Apply(AlphaMask& mask) {
  if (mask.Data() == nullptr) return Fail(Status::InvalidParameter);
  if (radius_ == 0.0f) return Status::Ok;
  raster::GaussianBlurAlpha(mask.Data(), mask.Width(), mask.Height(), 0.5 * radius_, expandEdge_,
                            &scratch_);
  mask.WholeRows();
  return Status::Ok;
}

Status BlurEffect::ApplyWide(const AlphaMask& mask, int32_t x, int32_t y, int32_t width,
                             int32_t height, uint16_t* out) {
  if (mask.Data() == nullptr || out == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 ||
      width > mask.Width() - x || height > mask.Height() - y) {
    return Fail(Status::InvalidParameter);
  }
  const size_t stride = static_cast<size_t>(mask.Width());
  const uint8_t* data = mask.Data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x);
  raster::GaussianBlurAlphaWide(data, stride, width, height, 0.5 * radius_, expandEdge_, out,
                                &scratch_);
  return Status::Ok;
}

}  // namespace calligo::platform
