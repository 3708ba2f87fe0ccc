#include "alpha_mask.h"

#include <algorithm>
#include <cmath>

#include "bitmap.h"
#include "checked.h"
#include "path.h"
#include "raster/flatten.h"
#include "raster/outline.h"
#include "raster/pixel.h"
#include "raster/scan_converter.h"
#include "raster/stroker.h"
#include "paint.h"

namespace calligo::platform {

namespace {

struct MaskScratch {
  raster::Polylines polylines;
  raster::Outline outline;
  raster::ScanConverter converter;
};

MaskScratch& Scratch() {
  thread_local MaskScratch scratch;
  return scratch;
}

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
  if (path.IsEmpty()) return Status::Ok;
  MaskScratch& s = Scratch();
  s.polylines.Clear();
  const raster::Box box{-1.0, -1.0, mask.Width() + 1.0, mask.Height() + 1.0};
  raster::FlattenPath(path, world, raster::kFlattenTolerance, Matrix::Identity(), box,
                      &s.polylines);
  s.outline.Clear();
  for (const raster::Polyline& line : s.polylines.lines) {
    s.outline.BeginContour();
    for (uint32_t i = line.begin; i < line.end; ++i) s.outline.Add(s.polylines.points[i]);
  }
  s.outline.EndContour();
  MaskSink sink(mask);
  s.converter.Render(s.outline, path.GetFillMode(), mask.Width(), mask.Height(), sink);
  return Status::Ok;
}

Status StrokePathMask(AlphaMask& mask, const Path& path, const Pen& pen, const Matrix& world) {
  if (mask.Data() == nullptr) return Status::InvalidParameter;
  if (!world.IsFinite()) return Status::InvalidParameter;
  const float width = pen.Width();
  if (!std::isfinite(width) || !(width > 0)) return Status::InvalidParameter;
  if (path.IsEmpty()) return Status::Ok;
  const double scale = raster::MaxScale(world);
  if (!(scale > 0) || !std::isfinite(scale)) return Status::Ok;
  raster::StrokeStyle style;
  style.halfWidth = 0.5 * width;
  style.join = pen.GetLineJoin();
  style.tolerance = raster::kFlattenTolerance / scale;
  MaskScratch& s = Scratch();
  s.polylines.Clear();
  // As Graphics::DrawPath: flattened and widened in world units, then carried
  // to mask pixels.
  const double margin = 1.0 + style.halfWidth * scale;
  const raster::Box wide{-margin, -margin, mask.Width() + margin, mask.Height() + margin};
  raster::FlattenPath(path, Matrix::Identity(), style.tolerance, world, wide, &s.polylines);
  s.outline.Clear();
  const raster::Box box{-1.0, -1.0, mask.Width() + 1.0, mask.Height() + 1.0};
  raster::StrokePolylines(s.polylines, style, world, box, &s.outline);
  MaskSink sink(mask);
  s.converter.Render(s.outline, FillMode::Winding, mask.Width(), mask.Height(), sink);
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
