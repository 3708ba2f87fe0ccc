#include "graphics.h"

#include "bitmap.h"
#include "paint.h"
#include "path.h"

namespace calligo::platform {

Graphics Graphics::FromImage(Bitmap* bitmap) { return Graphics(bitmap); }
Graphics Graphics::ForMeasuring() { return Graphics(nullptr); }

Status Graphics::Clear(uint32_t) { return Fail(Status::NotImplemented); }
Status Graphics::FillPath(const SolidBrush&, const Path&) { return Fail(Status::NotImplemented); }
Status Graphics::DrawPath(const Pen&, const Path&) { return Fail(Status::NotImplemented); }
Status Graphics::DrawImage(const Bitmap&, const RectF&, const RectF&) {
  return Fail(Status::NotImplemented);
}
Status Graphics::SetWorldTransform(const Matrix& m) {
  if (!m.IsFinite()) return Fail(Status::InvalidParameter);
  world_ = m;
  return Status::Ok;
}
Status Graphics::SetSmoothingMode(SmoothingMode mode) {
  smoothing_ = mode;
  return Status::Ok;
}
Status Graphics::SetInterpolationMode(InterpolationMode mode) {
  interpolation_ = mode;
  return Status::Ok;
}
Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
  textHint_ = hint;
  return Status::Ok;
}

}  // namespace calligo::platform
