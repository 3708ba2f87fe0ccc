#include "box_blur.h"

#include <algorithm>
#include <cmath>

namespace calligo::platform::raster {

namespace {

constexpr int kPasses = 3;
// Floats per working buffer: two buffers of this size stay within the L2 cache.
constexpr int64_t kBufferFloats = 32768;

// One running-sum pass over elements [e0, e1) of `lanes` floats each; reads
// src elements e0 - l - 1 .. e1 + l.
void BoxPass(const float* __restrict src, float* __restrict dst, float* __restrict sum,
             int64_t lanes, int64_t e0, int64_t e1, const ExtendedBox& box) {
  const int64_t l = box.inner;
  const float wi = box.innerWeight, wo = box.outerWeight;
  std::fill(sum, sum + lanes, 0.0f);
  for (int64_t k = -l; k <= l; ++k) {
    const float* s = src + (e0 + k) * lanes;
    for (int64_t i = 0; i < lanes; ++i) sum[i] += s[i];
  }
  for (int64_t e = e0; e < e1; ++e) {
    const float* prev = src + (e - l - 1) * lanes;
    const float* next = src + (e + l + 1) * lanes;
    const float* drop = src + (e - l) * lanes;
    float* out = dst + e * lanes;
    for (int64_t i = 0; i < lanes; ++i) {
      out[i] = sum[i] * wi + (prev[i] + next[i]) * wo;
      sum[i] += next[i] - drop[i];
    }
  }
}

// Runs the passes over n elements padded by `pad` on both sides in `a`
// (element e at (e + pad) * lanes); the result lands in `b`.
void RunPasses(float* a, float* b, float* sum, int64_t lanes, int64_t n, int64_t pad,
               const ExtendedBox& box) {
  const int64_t reach = box.inner + 1;
  float* bufs[2] = {a + pad * lanes, b + pad * lanes};
  for (int k = 0; k < kPasses; ++k) {
    const int64_t margin = pad - (k + 1) * reach;
    BoxPass(bufs[k & 1], bufs[(k & 1) ^ 1], sum, lanes, -margin, n + margin, box);
  }
  static_assert(kPasses % 2 == 1, "the result must land in b");
}

inline void Unpack(uint32_t p, float* f) {
  f[0] = static_cast<float>(p & 0xFF);
  f[1] = static_cast<float>((p >> 8) & 0xFF);
  f[2] = static_cast<float>((p >> 16) & 0xFF);
  f[3] = static_cast<float>(p >> 24);
}

inline uint32_t Pack(const float* f) {
  const float a = std::clamp(f[3] + 0.5f, 0.0f, 255.0f);
  const uint32_t ai = static_cast<uint32_t>(a);
  const auto c = [ai](float x) {
    const uint32_t v = static_cast<uint32_t>(std::clamp(x + 0.5f, 0.0f, 255.0f));
    return std::min(v, ai);
  };
  return (ai << 24) | (c(f[2]) << 16) | (c(f[1]) << 8) | c(f[0]);
}

}  // namespace

ExtendedBox BoxForSigma(double sigma, int passes) {
  const double v = sigma * sigma / passes;
  const double l = std::floor(0.5 * std::sqrt(12.0 * v + 1.0) - 0.5);
  const double alpha = (2 * l + 1) * (l * (l + 1) - 3 * v) / (6 * (v - (l + 1) * (l + 1)));
  const double c = 2 * l + 1 + 2 * alpha;
  return {static_cast<int32_t>(l), static_cast<float>(1.0 / c), static_cast<float>(alpha / c)};
}

void GaussianBlur(uint32_t* pixels, int32_t width, int32_t height, double sigma,
                  bool transparentOutside, std::vector<float>* scratch) {
  if (pixels == nullptr || width <= 0 || height <= 0 || !(sigma > 0)) return;
  const ExtendedBox box = BoxForSigma(sigma, kPasses);
  const int64_t pad = int64_t{kPasses} * (box.inner + 1);
  const int64_t w = width, h = height;

  const int64_t spanX = w + 2 * pad, spanY = h + 2 * pad;
  const int64_t rows = std::clamp<int64_t>(kBufferFloats / (spanX * 4), 1, h);
  const int64_t cols = std::clamp<int64_t>(kBufferFloats / (spanY * 4), 1, w);
  const int64_t lanesX = rows * 4, lanesY = cols * 4;
  const int64_t bufSize = std::max(spanX * lanesX, spanY * lanesY);
  const size_t need = static_cast<size_t>(2 * bufSize + std::max(lanesX, lanesY));
  if (scratch->size() < need) scratch->resize(need);
  float* a = scratch->data();
  float* b = a + bufSize;
  float* sum = b + bufSize;

  // Rows: element = column, lanes = (row in block, channel).
  for (int64_t y0 = 0; y0 < h; y0 += rows) {
    const int64_t nr = std::min(rows, h - y0);
    const int64_t lanes = nr * 4;
    for (int64_t r = 0; r < nr; ++r) {
      const uint32_t* src = pixels + (y0 + r) * w;
      for (int64_t e = -pad; e < w + pad; ++e) {
        const int64_t x = std::clamp<int64_t>(e, 0, w - 1);
        const uint32_t p = (transparentOutside && x != e) ? 0u : src[x];
        Unpack(p, a + (e + pad) * lanes + r * 4);
      }
    }
    RunPasses(a, b, sum, lanes, w, pad, box);
    for (int64_t r = 0; r < nr; ++r) {
      uint32_t* dst = pixels + (y0 + r) * w;
      for (int64_t x = 0; x < w; ++x) dst[x] = Pack(b + (x + pad) * lanes + r * 4);
    }
  }

  // Columns: element = row, lanes = (column in strip, channel).
  for (int64_t x0 = 0; x0 < w; x0 += cols) {
    const int64_t nc = std::min(cols, w - x0);
    const int64_t lanes = nc * 4;
    for (int64_t e = -pad; e < h + pad; ++e) {
      const int64_t y = std::clamp<int64_t>(e, 0, h - 1);
      float* out = a + (e + pad) * lanes;
      if (transparentOutside && y != e) {
        std::fill(out, out + lanes, 0.0f);
        continue;
      }
      const uint32_t* src = pixels + y * w + x0;
      for (int64_t c = 0; c < nc; ++c) Unpack(src[c], out + c * 4);
    }
    RunPasses(a, b, sum, lanes, h, pad, box);
    for (int64_t y = 0; y < h; ++y) {
      uint32_t* dst = pixels + y * w + x0;
      const float* in = b + (y + pad) * lanes;
      for (int64_t c = 0; c < nc; ++c) dst[c] = Pack(in + c * 4);
    }
  }
}

}  // namespace calligo::platform::raster
