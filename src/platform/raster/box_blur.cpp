#include "box_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace calligo::platform::raster {

namespace {

constexpr int kPasses = 3;
// Floats per working buffer: two buffers of this size stay within the L2 cache.
constexpr int64_t kBufferFloats = 32768;

// One running-sum pass over elements [e0, e1) of `lanes` floats each, for
// the N lanes starting at src / dst; reads elements e0 - l - 1 .. e1 + l.
// The running sums of the N lanes stay in registers.
template <int N>
inline void BoxPassLanes(const float* __restrict src, float* __restrict dst, int64_t lanes,
                         int64_t e0, int64_t e1, int64_t l, float wi, float wo) {
  float sum[N] = {};
  for (int64_t k = -l; k <= l; ++k) {
    const float* s = src + (e0 + k) * lanes;
    for (int i = 0; i < N; ++i) sum[i] += s[i];
  }
  for (int64_t e = e0; e < e1; ++e) {
    const float* prev = src + (e - l - 1) * lanes;
    const float* next = src + (e + l + 1) * lanes;
    const float* drop = src + (e - l) * lanes;
    float* out = dst + e * lanes;
    for (int i = 0; i < N; ++i) {
      out[i] = sum[i] * wi + (prev[i] + next[i]) * wo;
      sum[i] += next[i] - drop[i];
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void BoxPass(const float* __restrict src, float* __restrict dst, int64_t lanes, int64_t e0,
             int64_t e1, const ExtendedBox& box) {
  const int64_t l = box.inner;
  int64_t i = 0;
  for (; i + 16 <= lanes; i += 16) {
    BoxPassLanes<16>(src + i, dst + i, lanes, e0, e1, l, box.innerWeight, box.outerWeight);
  }
  for (; i < lanes; i += 4) {
    BoxPassLanes<4>(src + i, dst + i, lanes, e0, e1, l, box.innerWeight, box.outerWeight);
  }
}

// Runs the passes over n elements padded by `pad` on both sides in `a`
// (element e at (e + pad) * lanes); the result lands in `b`. Each pass is
// computed as far out as the passes after it read. With a transparent
// outside, the first pass is zero beyond one reach of the picture, so it is
// only computed within that reach and zero-filled further out.
void RunPasses(float* a, float* b, int64_t lanes, int64_t n, int64_t pad, bool transparentOutside,
               const ExtendedBox& box) {
  const int64_t reach = box.inner + 1;
  float* bufs[2] = {a + pad * lanes, b + pad * lanes};
  for (int k = 0; k < kPasses; ++k) {
    int64_t margin = std::max<int64_t>(0, kPasses - 1 - k) * reach;
    float* dst = bufs[(k & 1) ^ 1];
    if (k == 0 && transparentOutside && margin > reach) {
      std::fill(dst - margin * lanes, dst - reach * lanes, 0.0f);
      std::fill(dst + (n + reach) * lanes, dst + (n + margin) * lanes, 0.0f);
      margin = reach;
    }
    BoxPass(bufs[k & 1], dst, lanes, -margin, n + margin, box);
  }
  static_assert(kPasses % 2 == 1, "the result must land in b");
}

#if defined(__SSE2__)
inline void Unpack(uint32_t p, float* f) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), zero), zero);
  _mm_storeu_ps(f, _mm_cvtepi32_ps(v));
}

// Rounds to the nearest level, keeping 0 <= colour <= alpha <= 255.
inline uint32_t Pack(const float* f) {
  __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(f), _mm_setzero_ps()), _mm_set1_ps(255.0f));
  v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
  const __m128i i = _mm_cvtps_epi32(v);
  const __m128i w = _mm_packs_epi32(i, i);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
}
#else
inline void Unpack(uint32_t p, float* f) {
  f[0] = static_cast<float>(p & 0xFF);
  f[1] = static_cast<float>((p >> 8) & 0xFF);
  f[2] = static_cast<float>((p >> 16) & 0xFF);
  f[3] = static_cast<float>(p >> 24);
}

inline uint32_t Pack(const float* f) {
  const float a = std::clamp(f[3], 0.0f, 255.0f);
  const auto c = [a](float x) { return static_cast<uint32_t>(std::nearbyint(std::clamp(x, 0.0f, a))); };
  return (c(a) << 24) | (c(f[2]) << 16) | (c(f[1]) << 8) | c(f[0]);
}
#endif

// One level, rounded to nearest (ties to even, as the four-channel Pack).
inline uint8_t PackLevel(float f) {
#if defined(__SSE2__)
  const __m128 v = _mm_min_ss(_mm_max_ss(_mm_set_ss(f), _mm_setzero_ps()), _mm_set_ss(255.0f));
  return static_cast<uint8_t>(_mm_cvtss_si32(v));
#else
  return static_cast<uint8_t>(std::nearbyint(std::clamp(f, 0.0f, 255.0f)));
#endif
}

inline void PackLevels(const float* in, uint8_t* out, int64_t n) {
  int64_t i = 0;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
  for (; i + 8 <= n; i += 8) {
    const __m128i a = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(in + i), zero), top));
    const __m128i b = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(in + i + 4), zero), top));
    const __m128i w = _mm_packs_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(w, w));
  }
#endif
  for (; i < n; ++i) out[i] = PackLevel(in[i]);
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
  // Input padding: what the first pass reads around the part it computes.
  const int64_t pad = int64_t{transparentOutside ? kPasses - 1 : kPasses} * (box.inner + 1);
  const int64_t w = width, h = height;

  const int64_t spanX = w + 2 * pad, spanY = h + 2 * pad;
  const int64_t rows = std::clamp<int64_t>(kBufferFloats / (spanX * 4), 1, h);
  const int64_t cols = std::clamp<int64_t>(kBufferFloats / (spanY * 4), 1, w);
  const int64_t lanesX = rows * 4, lanesY = cols * 4;
  const int64_t bufSize = std::max(spanX * lanesX, spanY * lanesY);
  const size_t need = static_cast<size_t>(2 * bufSize);
  if (scratch->size() < need) scratch->resize(need);
  float* a = scratch->data();
  float* b = a + bufSize;

  // Rows: element = column, lanes = (row in block, channel).
  for (int64_t y0 = 0; y0 < h; y0 += rows) {
    const int64_t nr = std::min(rows, h - y0);
    const int64_t lanes = nr * 4;
    // Transparent rows stay transparent.
    const uint32_t* block = pixels + y0 * w;
    if (std::all_of(block, block + nr * w, [](uint32_t p) { return p == 0; })) continue;
    for (int64_t r = 0; r < nr; ++r) {
      const uint32_t* src = pixels + (y0 + r) * w;
      float* lane = a + r * 4;
      for (int64_t x = 0; x < w; ++x) Unpack(src[x], lane + (x + pad) * lanes);
      const uint32_t left = transparentOutside ? 0u : src[0];
      const uint32_t right = transparentOutside ? 0u : src[w - 1];
      for (int64_t e = 0; e < pad; ++e) {
        Unpack(left, lane + e * lanes);
        Unpack(right, lane + (w + pad + e) * lanes);
      }
    }
    RunPasses(a, b, lanes, w, pad, transparentOutside, box);
    for (int64_t r = 0; r < nr; ++r) {
      uint32_t* dst = pixels + (y0 + r) * w;
      for (int64_t x = 0; x < w; ++x) dst[x] = Pack(b + (x + pad) * lanes + r * 4);
    }
  }

  // Columns: element = row, lanes = (column in strip, channel).
  for (int64_t x0 = 0; x0 < w; x0 += cols) {
    const int64_t nc = std::min(cols, w - x0);
    const int64_t lanes = nc * 4;
    // Transparent columns stay transparent, whatever the edges.
    bool empty = true;
    for (int64_t y = 0; y < h && empty; ++y) {
      const uint32_t* src = pixels + y * w + x0;
      empty = std::all_of(src, src + nc, [](uint32_t p) { return p == 0; });
    }
    if (empty) continue;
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
    RunPasses(a, b, lanes, h, pad, transparentOutside, box);
    for (int64_t y = 0; y < h; ++y) {
      uint32_t* dst = pixels + y * w + x0;
      const float* in = b + (y + pad) * lanes;
      for (int64_t c = 0; c < nc; ++c) dst[c] = Pack(in + c * 4);
    }
  }
}

void GaussianBlurAlpha(uint8_t* data, int32_t width, int32_t height, double sigma,
                       bool transparentOutside, std::vector<float>* scratch) {
  if (data == nullptr || width <= 0 || height <= 0 || !(sigma > 0)) return;
  const ExtendedBox box = BoxForSigma(sigma, kPasses);
  const int64_t pad = int64_t{transparentOutside ? kPasses - 1 : kPasses} * (box.inner + 1);
  const int64_t w = width, h = height;
  const auto round4 = [](int64_t n) { return (n + 3) & ~int64_t{3}; };

  const int64_t spanX = w + 2 * pad, spanY = h + 2 * pad;
  const int64_t rows = std::clamp<int64_t>(kBufferFloats / spanX, 1, h);
  const int64_t cols = std::clamp<int64_t>(kBufferFloats / spanY, 1, w);
  const int64_t bufSize = std::max(spanX * round4(rows), spanY * round4(cols));
  const size_t need = static_cast<size_t>(2 * bufSize);
  if (scratch->size() < need) scratch->resize(need);
  float* a = scratch->data();
  float* b = a + bufSize;

  // Rows: element = column, lanes = rows of the block (padded to whole vectors).
  for (int64_t y0 = 0; y0 < h; y0 += rows) {
    const int64_t nr = std::min(rows, h - y0);
    const int64_t lanes = round4(nr);
    const uint8_t* block = data + y0 * w;
    if (std::all_of(block, block + nr * w, [](uint8_t p) { return p == 0; })) continue;
    for (int64_t r = 0; r < lanes; ++r) {
      float* lane = a + r;
      if (r >= nr) {
        for (int64_t e = 0; e < spanX; ++e) lane[e * lanes] = 0.0f;
        continue;
      }
      const uint8_t* src = data + (y0 + r) * w;
      for (int64_t x = 0; x < w; ++x) lane[(x + pad) * lanes] = src[x];
      const float left = transparentOutside ? 0.0f : src[0];
      const float right = transparentOutside ? 0.0f : src[w - 1];
      for (int64_t e = 0; e < pad; ++e) {
        lane[e * lanes] = left;
        lane[(w + pad + e) * lanes] = right;
      }
    }
    RunPasses(a, b, lanes, w, pad, transparentOutside, box);
    for (int64_t r = 0; r < nr; ++r) {
      uint8_t* dst = data + (y0 + r) * w;
      const float* in = b + pad * lanes + r;
      for (int64_t x = 0; x < w; ++x) dst[x] = PackLevel(in[x * lanes]);
    }
  }

  // Columns: element = row, lanes = columns of the strip.
  for (int64_t x0 = 0; x0 < w; x0 += cols) {
    const int64_t nc = std::min(cols, w - x0);
    const int64_t lanes = round4(nc);
    bool empty = true;
    for (int64_t y = 0; y < h && empty; ++y) {
      const uint8_t* src = data + y * w + x0;
      empty = std::all_of(src, src + nc, [](uint8_t p) { return p == 0; });
    }
    if (empty) continue;
    for (int64_t e = -pad; e < h + pad; ++e) {
      const int64_t y = std::clamp<int64_t>(e, 0, h - 1);
      float* out = a + (e + pad) * lanes;
      std::fill(out, out + lanes, 0.0f);
      if (transparentOutside && y != e) continue;
      const uint8_t* src = data + y * w + x0;
      for (int64_t c = 0; c < nc; ++c) out[c] = src[c];
    }
    RunPasses(a, b, lanes, h, pad, transparentOutside, box);
    for (int64_t y = 0; y < h; ++y) {
      uint8_t* dst = data + y * w + x0;
      const float* in = b + (y + pad) * lanes;
      PackLevels(in, dst, nc);
    }
  }
}

}  // namespace calligo::platform::raster
