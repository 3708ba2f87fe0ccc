#include "graphics.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bitmap.h"
#include "paint.h"
#include "path.h"
#include "raster/path_coverage.h"
#include "raster/pixel.h"
#include "raster/resample.h"

namespace calligo::platform {

namespace {

// Blends one premultiplied colour through the coverage of each row.
class SolidSink final : public raster::CoverageSink {
 public:
  SolidSink(Bitmap& target, uint32_t premultiplied) : target_(target), color_(premultiplied) {}

  void Row(int32_t y, int32_t x0, int32_t x1, const float* cover) override {
    uint32_t* row = target_.Pixels() + static_cast<size_t>(y) * static_cast<size_t>(target_.Width());
    const bool opaque = (color_ >> 24) == 255;
    int32_t x = x0;
    // Runs of four untouched or fully covered pixels, the bulk of a row.
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128i fill = _mm_set1_epi32(static_cast<int>(color_));
    for (; x + 4 <= x1; x += 4) {
      const float* c = cover + (x - x0);
      const __m128 v = _mm_loadu_ps(c);
      if (_mm_movemask_ps(_mm_cmpneq_ps(v, zero)) == 0) continue;
      if (opaque && _mm_movemask_ps(_mm_cmpeq_ps(v, one)) == 0xF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), fill);
        continue;
      }
      for (int k = 0; k < 4; ++k) Blend(row + x + k, c[k], opaque);
    }
#else
    for (; x + 4 <= x1; x += 4) {
      const float* c = cover + (x - x0);
      if (c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f && c[3] == 0.0f) continue;
      if (opaque && c[0] == 1.0f && c[1] == 1.0f && c[2] == 1.0f && c[3] == 1.0f) {
        std::fill_n(row + x, 4, color_);
        continue;
      }
      for (int k = 0; k < 4; ++k) Blend(row + x + k, c[k], opaque);
    }
#endif
    for (; x < x1; ++x) Blend(row + x, cover[x - x0], opaque);
  }

 private:
  void Blend(uint32_t* px, float coverage, bool opaque) const {
    const uint32_t c = static_cast<uint32_t>(coverage * 255.0f + 0.5f);
    if (c == 0) return;
    if (c == 255 && opaque) {
      *px = color_;
      return;
    }
    *px = raster::BlendOver(raster::ScalePixel(color_, c), *px);
  }

  Bitmap& target_;
  uint32_t color_;
};

}  // namespace

Graphics Graphics::FromImage(Bitmap* bitmap) { return Graphics(bitmap); }
Graphics Graphics::ForMeasuring() { return Graphics(nullptr); }

Status Graphics::Clear(uint32_t argb) {
  if (target_ == nullptr || target_->Pixels() == nullptr) return Fail(Status::WrongState);
  const uint32_t c = Premultiply(argb);
  const uint32_t fill = (c >> 24) == 0 ? 0u : c;
  const size_t count = static_cast<size_t>(target_->Width()) * static_cast<size_t>(target_->Height());
  std::fill_n(target_->Pixels(), count, fill);
  return Status::Ok;
}

Status Graphics::FillPath(const SolidBrush& brush, const Path& path) {
  if (target_ == nullptr || target_->Pixels() == nullptr) return Fail(Status::WrongState);
  const uint32_t color = Premultiply(brush.Color());
  if ((color >> 24) == 0) return Status::Ok;
  SolidSink sink(*target_, color);
  raster::FillCoverage(path, world_, target_->Width(), target_->Height(), sink);
  return Status::Ok;
}

Status Graphics::DrawPath(const Pen& pen, const Path& path) {
  if (target_ == nullptr || target_->Pixels() == nullptr) return Fail(Status::WrongState);
  const float width = pen.Width();
  if (!std::isfinite(width) || !(width > 0)) return Fail(Status::InvalidParameter);
  const uint32_t color = Premultiply(pen.Color());
  if ((color >> 24) == 0) return Status::Ok;
  SolidSink sink(*target_, color);
  raster::StrokeCoverage(path, width, pen.GetLineJoin(), world_, target_->Width(),
                         target_->Height(), sink);
  return Status::Ok;
}

Status Graphics::DrawImage(const Bitmap& image, const RectF& dest, const RectF& source) {
  if (target_ == nullptr || target_->Pixels() == nullptr) return Fail(Status::WrongState);
  if (image.Pixels() == nullptr) return Fail(Status::InvalidParameter);
  if (world_.m12 != 0 || world_.m21 != 0) return Fail(Status::NotImplemented);
  const PointF a = world_.Apply({dest.x, dest.y});
  const PointF b = world_.Apply({dest.Right(), dest.Bottom()});
  const raster::ImageDraw draw{a.x, a.y, b.x - a.x, b.y - a.y,
                               source.x, source.y, source.width, source.height};
  return Fail(raster::DrawImage(*target_, image, draw));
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
