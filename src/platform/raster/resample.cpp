#include "resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pixel.h"
#include "platform/bitmap.h"
#include "platform/checked.h"

namespace calligo::platform::raster {

namespace {

typedef float V4 __attribute__((vector_size(16)));

V4 Unpack(uint32_t p) {
  return V4{static_cast<float>(p & 0xFF), static_cast<float>((p >> 8) & 0xFF),
            static_cast<float>((p >> 16) & 0xFF), static_cast<float>(p >> 24)};
}

uint32_t Pack(V4 v) {
  const float a = std::clamp(v[3], 0.0f, 255.0f);
  const auto c = [a](float x) { return static_cast<uint32_t>(std::clamp(x, 0.0f, a) + 0.5f); };
  return (static_cast<uint32_t>(a + 0.5f) << 24) | (c(v[2]) << 16) | (c(v[1]) << 8) | c(v[0]);
}

bool Whole(double v) { return v == std::floor(v) && std::abs(v) < 1e9; }

// A 1:1 draw at whole pixels: each source pixel blended onto one target pixel.
void Blit(Bitmap& target, const Bitmap& image, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
          int32_t w, int32_t h) {
  // Clip the source rectangle to the image, then the destination to the target.
  int64_t x0 = std::max<int64_t>(sx, 0), y0 = std::max<int64_t>(sy, 0);
  int64_t x1 = std::min<int64_t>(int64_t{sx} + w, image.Width());
  int64_t y1 = std::min<int64_t>(int64_t{sy} + h, image.Height());
  const int64_t ox = int64_t{dx} - sx, oy = int64_t{dy} - sy;
  x0 = std::max(x0, -ox);
  y0 = std::max(y0, -oy);
  x1 = std::min(x1, target.Width() - ox);
  y1 = std::min(y1, target.Height() - oy);
  if (x0 >= x1 || y0 >= y1) return;
  for (int64_t y = y0; y < y1; ++y) {
    const uint32_t* src = image.Pixels() + y * image.Width();
    uint32_t* dst = target.Pixels() + (y + oy) * target.Width() + ox;
    for (int64_t x = x0; x < x1; ++x) {
      const uint32_t s = src[x];
      if (s == 0) continue;
      dst[x] = BlendOver(s, dst[x]);
    }
  }
}

struct ResampleScratch {
  std::vector<Taps> tapsX, tapsY;
  std::vector<float> weightsX, weightsY;
  std::vector<V4> source;  // one source row as floats
  std::vector<V4> ring;    // horizontally filtered source rows
  std::vector<int32_t> ringRow;
  std::vector<V4> column;
};

ResampleScratch& Scratch() {
  thread_local ResampleScratch scratch;
  return scratch;
}

// Output samples i of an axis whose centre i + 0.5 lies in the destination
// span, clipped to [0, size).
bool OutputRange(double d0, double len, int32_t size, int32_t* first, int32_t* last) {
  const double lo = std::min(d0, d0 + len), hi = std::max(d0, d0 + len);
  const double a = std::max(0.0, std::ceil(lo - 0.5));
  const double b = std::min(static_cast<double>(size), std::ceil(hi - 0.5));
  if (!(a < b)) return false;
  *first = static_cast<int32_t>(a);
  *last = static_cast<int32_t>(b);
  return true;
}

}  // namespace

// Taps beyond the source's edge that still count, for extreme reductions.
constexpr double kEdgeTaps = 64;

double CubicKernel(double t) {
  constexpr double a = -0.5;
  t = std::abs(t);
  if (t < 1) return ((a + 2) * t - (a + 3)) * t * t + 1;
  if (t < 2) return ((a * t - 5 * a) * t + 8 * a) * t - 4 * a;
  return 0;
}

void BuildTaps(int32_t out0, int32_t out1, double dst0, double dstLen, double src0, double srcLen,
               int32_t lo, int32_t hi, std::vector<Taps>* taps, std::vector<float>* weights) {
  taps->clear();
  weights->clear();
  const double scale = srcLen / dstLen;
  const double widen = std::max(1.0, std::abs(scale));
  const double support = 2.0 * widen;
  const double lod = lo, hid = hi;
  thread_local std::vector<double> w;
  for (int32_t i = out0; i < out1; ++i) {
    const double u = src0 + (i + 0.5 - dst0) * scale - 0.5;
    const double j0 = std::floor(u - support) + 1, j1 = std::floor(u + support);
    const int32_t first = static_cast<int32_t>(std::clamp(j0, lod, hid));
    const int32_t last = static_cast<int32_t>(std::clamp(j1, lod, hid));
    w.assign(static_cast<size_t>(last - first + 1), 0.0);
    double sum = 0;
    // Taps far beyond the source add nothing new: they would repeat its edge.
    const double from = std::max(j0, lod - kEdgeTaps), to = std::min(j1, hid + kEdgeTaps);
    for (double j = from; j <= to; ++j) {
      const double k = CubicKernel((j - u) / widen);
      w[static_cast<size_t>(static_cast<int32_t>(std::clamp(j, lod, hid)) - first)] += k;
      sum += k;
    }
    const uint32_t base = static_cast<uint32_t>(weights->size());
    for (size_t k = 0; k < w.size(); ++k) {
      weights->push_back(static_cast<float>(sum != 0 ? w[k] / sum : (k == 0 ? 1.0 : 0.0)));
    }
    taps->push_back({first, last - first + 1, base});
  }
}

Status DrawImage(Bitmap& target, const Bitmap& image, const ImageDraw& d) {
  const double v[] = {d.dx, d.dy, d.dw, d.dh, d.sx, d.sy, d.sw, d.sh};
  for (double x : v) {
    if (!std::isfinite(x)) return Status::InvalidParameter;
  }
  if (!(d.sw > 0) || !(d.sh > 0)) return Status::InvalidParameter;
  if (d.dw == 0 || d.dh == 0) return Status::Ok;

  if (d.dw == d.sw && d.dh == d.sh && Whole(d.dx) && Whole(d.dy) && Whole(d.sx) && Whole(d.sy) &&
      Whole(d.sw) && Whole(d.sh)) {
    const auto i = [](double x) { return TruncToInt32(x).value_or(0); };
    Blit(target, image, i(d.dx), i(d.dy), i(d.sx), i(d.sy), i(d.sw), i(d.sh));
    return Status::Ok;
  }

  // Source pixels the draw may read: the source rectangle within the image.
  const double sx0 = std::max(0.0, std::floor(d.sx)), sy0 = std::max(0.0, std::floor(d.sy));
  const double sx1 = std::min<double>(image.Width(), std::ceil(d.sx + d.sw));
  const double sy1 = std::min<double>(image.Height(), std::ceil(d.sy + d.sh));
  if (!(sx0 < sx1) || !(sy0 < sy1)) return Status::Ok;
  int32_t ox0, ox1, oy0, oy1;
  if (!OutputRange(d.dx, d.dw, target.Width(), &ox0, &ox1) ||
      !OutputRange(d.dy, d.dh, target.Height(), &oy0, &oy1)) {
    return Status::Ok;
  }
  ResampleScratch& s = Scratch();
  const int32_t lox = static_cast<int32_t>(sx0), hix = static_cast<int32_t>(sx1) - 1;
  const int32_t loy = static_cast<int32_t>(sy0), hiy = static_cast<int32_t>(sy1) - 1;
  BuildTaps(ox0, ox1, d.dx, d.dw, d.sx, d.sw, lox, hix, &s.tapsX, &s.weightsX);
  BuildTaps(oy0, oy1, d.dy, d.dh, d.sy, d.sh, loy, hiy, &s.tapsY, &s.weightsY);

  const size_t outW = static_cast<size_t>(ox1 - ox0);
  int32_t ringSize = 1;
  for (const Taps& t : s.tapsY) ringSize = std::max(ringSize, t.count);
  s.ring.resize(static_cast<size_t>(ringSize) * outW);
  s.ringRow.assign(static_cast<size_t>(ringSize), -1);
  s.source.resize(static_cast<size_t>(hix - lox + 1));
  s.column.resize(outW);

  const auto filteredRow = [&](int32_t j) -> const V4* {
    const size_t slot = static_cast<size_t>(j % ringSize);
    V4* out = s.ring.data() + slot * outW;
    if (s.ringRow[slot] == j) return out;
    s.ringRow[slot] = j;
    const uint32_t* src = image.Pixels() + static_cast<size_t>(j) * image.Width();
    for (int32_t x = lox; x <= hix; ++x) s.source[static_cast<size_t>(x - lox)] = Unpack(src[x]);
    const V4* in = s.source.data() - lox;
    for (size_t i = 0; i < outW; ++i) {
      const Taps& t = s.tapsX[i];
      const float* w = s.weightsX.data() + t.weight;
      V4 acc = {0, 0, 0, 0};
      for (int32_t k = 0; k < t.count; ++k) acc += w[k] * in[t.first + k];
      out[i] = acc;
    }
    return out;
  };

  for (int32_t y = oy0; y < oy1; ++y) {
    const Taps& t = s.tapsY[static_cast<size_t>(y - oy0)];
    const float* w = s.weightsY.data() + t.weight;
    std::fill(s.column.begin(), s.column.end(), V4{0, 0, 0, 0});
    for (int32_t k = 0; k < t.count; ++k) {
      const V4* row = filteredRow(t.first + k);
      const float wk = w[k];
      for (size_t i = 0; i < outW; ++i) s.column[i] += wk * row[i];
    }
    uint32_t* dst = target.Pixels() + static_cast<size_t>(y) * target.Width() + ox0;
    for (size_t i = 0; i < outW; ++i) {
      const uint32_t p = Pack(s.column[i]);
      if (p != 0) dst[i] = BlendOver(p, dst[i]);
    }
  }
  return Status::Ok;
}

MaskStretch::MaskStretch(const AlphaMask& mask, int32_t width, int32_t height)
    : mask_(mask),
      width_(width),
      height_(height),
      oneToOne_(mask.Width() == width && mask.Height() == height) {
  if (oneToOne_ || mask.Data() == nullptr || width <= 0 || height <= 0) return;
  const int32_t w = mask.Width(), h = mask.Height();
  BuildTaps(0, width, 0, width, 0, w, 0, w - 1, &tapsX_, &weightsX_);
  BuildTaps(0, height, 0, height, 0, h, 0, h - 1, &tapsY_, &weightsY_);
  for (const Taps& t : tapsY_) ringSize_ = std::max(ringSize_, t.count);
  firstOut_.assign(static_cast<size_t>(w), width);
  lastOut_.assign(static_cast<size_t>(w), -1);
  for (int32_t i = 0; i < width; ++i) {
    const Taps& t = tapsX_[static_cast<size_t>(i)];
    for (int32_t k = 0; k < t.count; ++k) {
      const size_t s = static_cast<size_t>(t.first + k);
      firstOut_[s] = std::min(firstOut_[s], i);
      lastOut_[s] = std::max(lastOut_[s], i);
    }
  }
}

void MaskStretch::Prepare(Cursor& c) const {
  c.ring.resize(static_cast<size_t>(ringSize_) * static_cast<size_t>(width_));
  c.ringRow.assign(static_cast<size_t>(ringSize_), -1);
  c.ringSpan.assign(static_cast<size_t>(ringSize_), MaskSpan{});
}

const float* MaskStretch::Filtered(Cursor& c, int32_t j, MaskSpan* span) const {
  const size_t outW = static_cast<size_t>(width_);
  if (c.ringRow.size() != static_cast<size_t>(ringSize_)) Prepare(c);
  const size_t slot = static_cast<size_t>(j % ringSize_);
  float* out = c.ring.data() + slot * outW;
  if (c.ringRow[slot] != j) {
    c.ringRow[slot] = j;
    const MaskSpan source = mask_.RowSpan(j);
    MaskSpan& filtered = c.ringSpan[slot];
    filtered = {};
    if (!source.Empty()) {
      // Only target columns with a tap on the row's coverage can get any.
      int32_t lo = width_, hi = -1;
      for (int32_t x = source.x0; x < source.x1; ++x) {
        lo = std::min(lo, firstOut_[static_cast<size_t>(x)]);
        hi = std::max(hi, lastOut_[static_cast<size_t>(x)]);
      }
      filtered = {lo, hi + 1};
      const uint8_t* src = mask_.Data() + static_cast<size_t>(j) * static_cast<size_t>(mask_.Width());
      for (int32_t i = filtered.x0; i < filtered.x1; ++i) {
        const Taps& t = tapsX_[static_cast<size_t>(i)];
        const float* w = weightsX_.data() + t.weight;
        float acc = 0;
        for (int32_t k = 0; k < t.count; ++k) acc += w[k] * static_cast<float>(src[t.first + k]);
        out[i] = acc;
      }
    }
  }
  *span = c.ringSpan[slot];
  return out;
}

MaskSpan MaskStretch::Row(Cursor& c, int32_t y, float* out) const {
  if (oneToOne_ || tapsY_.empty() || y < 0 || y >= height_) return {};
  const Taps& t = tapsY_[static_cast<size_t>(y)];
  const float* w = weightsY_.data() + t.weight;
  MaskSpan rowSpan;
  // Terms of rows with no coverage are zero, and adding a zero changes no
  // sum: leaving them out keeps the sums of DrawImage exactly.
  for (int32_t k = 0; k < t.count; ++k) {
    MaskSpan span;
    const float* row = Filtered(c, t.first + k, &span);
    if (span.Empty()) continue;
    if (rowSpan.Empty()) {
      std::fill(out + span.x0, out + span.x1, 0.0f);
      rowSpan = span;
    } else {
      if (span.x0 < rowSpan.x0) std::fill(out + span.x0, out + rowSpan.x0, 0.0f);
      if (span.x1 > rowSpan.x1) std::fill(out + rowSpan.x1, out + span.x1, 0.0f);
      rowSpan = {std::min(rowSpan.x0, span.x0), std::max(rowSpan.x1, span.x1)};
    }
    const float wk = w[k];
    for (int32_t i = span.x0; i < span.x1; ++i) out[i] += wk * row[i];
  }
  return rowSpan;
}

}  // namespace calligo::platform::raster
