#include "alpha_mask.h"

#include <algorithm>
#include <cmath>

#include "bitmap.h"
#include "checked.h"
#include "path.h"
#include "raster/path_coverage.h"
#include "raster/pixel.h"
#include "paint.h"

namespace calligo::platform {

namespace {

// Writes coverage into the mask, rounded as the colour fill rounds it.
class MaskSink final : public raster::CoverageSink {
 public:
  explicit MaskSink(AlphaMask& mask) : mask_(mask) {}

  void Row(int32_t y, int32_t x0, int32_t x1, const float* cover) override {
    uint8_t* row = mask_.Data() + static_cast<size_t>(y) * static_cast<size_t>(mask_.Width());
    int32_t first = x1, last = x0;
    for (int32_t x = x0; x < x1; ++x) {
      const uint32_t c = static_cast<uint32_t>(cover[x - x0] * 255.0f + 0.5f);
      if (c == 0) continue;
      first = std::min(first, x);
      last = x + 1;
      const uint32_t m = row[x];
      if (c >= 255 || m == 0) {
        row[x] = static_cast<uint8_t>(std::min<uint32_t>(c, 255));
        continue;
      }
      // c + m * (255 - c) / 255, rounded as ScalePixel rounds.
      uint32_t t = m * (255 - c) + 0x80;
      t = (t + (t >> 8)) >> 8;
      row[x] = static_cast<uint8_t>(c + t);
    }
    if (first < last) mask_.Extend(y, first, last);
  }

 private:
  AlphaMask& mask_;
};

}  // namespace

std::optional<AlphaMask> AlphaMask::Create(int32_t width, int32_t height) {
  if (!BitmapSizeAllowed(width, height)) return std::nullopt;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::optional<ZeroedPages> memory = ZeroedPages::Allocate(count);
  if (!memory) return std::nullopt;
  return AlphaMask(width, height, std::move(*memory));
}

void AlphaMask::Extend(int32_t y, int32_t x0, int32_t x1) {
  MaskSpan& s = spans_[static_cast<size_t>(y)];
  if (s.Empty()) {
    s = {x0, x1};
  } else {
    s = {std::min(s.x0, x0), std::max(s.x1, x1)};
  }
}

void AlphaMask::WholeRows() { std::fill(spans_.begin(), spans_.end(), MaskSpan{0, width_}); }

Status FillPathMask(AlphaMask& mask, const Path& path, const Matrix& world) {
  if (mask.Data() == nullptr) return Status::InvalidParameter;
  if (!world.IsFinite()) return Status::InvalidParameter;
  MaskSink sink(mask);
  raster::FillCoverage(path, world, mask.Width(), mask.Height(), sink);
  return Status::Ok;
}

Status StrokePathMask(AlphaMask& mask, const Path& path, const Pen& pen, const Matrix& world,
                      raster::Workers* workers) {
  if (mask.Data() == nullptr) return Status::InvalidParameter;
  if (!world.IsFinite()) return Status::InvalidParameter;
  const float width = pen.Width();
  if (!std::isfinite(width) || !(width > 0)) return Status::InvalidParameter;
  MaskSink sink(mask);
  raster::StrokeCoverage(path, width, pen.GetLineJoin(), world, mask.Width(), mask.Height(),
                         sink, workers);
  return Status::Ok;
}

Status CompositeMask(Bitmap& target, const AlphaMask& mask, uint32_t argb, int32_t dx,
                     int32_t dy) {
  if (target.Pixels() == nullptr || mask.Data() == nullptr) return Status::InvalidParameter;
  const uint32_t color = Premultiply(argb);
  if ((color >> 24) == 0) return Status::Ok;
  const int64_t x0 = std::max<int64_t>(0, -int64_t{dx});
  const int64_t x1 = std::min<int64_t>(mask.Width(), int64_t{target.Width()} - dx);
  const int64_t y0 = std::max<int64_t>(0, -int64_t{dy});
  const int64_t y1 = std::min<int64_t>(mask.Height(), int64_t{target.Height()} - dy);
  if (x0 >= x1 || y0 >= y1) return Status::Ok;
  const bool opaque = (color >> 24) == 255;
  for (int64_t y = y0; y < y1; ++y) {
    const uint8_t* m = mask.Data() + y * mask.Width();
    uint32_t* dst = target.Pixels() + (y + dy) * target.Width() + dx;
    for (int64_t x = x0; x < x1; ++x) {
      const uint32_t c = m[x];
      if (c == 0) continue;
      if (c == 255 && opaque) {
        dst[x] = color;
        continue;
      }
      dst[x] = raster::BlendOver(raster::ScalePixel(color, c), dst[x]);
    }
  }
  return Status::Ok;
}

}  // namespace calligo::platform
