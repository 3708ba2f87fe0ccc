#include "blur_passes.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace calligo::platform::raster::blur {

int64_t BlockSize(int64_t span, int64_t channels, int64_t n) {
  int64_t k = kBufferElements / (span * channels);
  if (k >= 8) k -= k % 8;
  return std::clamp<int64_t>(k, 1, n);
}

FixedBox ToFixed(const ExtendedBox& box) {
  const uint32_t taps = 2 * static_cast<uint32_t>(box.inner) + 1;
  uint32_t wi = static_cast<uint32_t>(std::lround(box.innerWeight * double{kWeightOne}));
  wi = std::min(wi, kWeightOne / taps);
  // The two outer taps share what is left; it must split evenly.
  if ((kWeightOne - taps * wi) % 2 != 0) --wi;
  return {box.inner, wi, (kWeightOne - taps * wi) / 2};
}

namespace {

// One running-sum pass over elements [e0, e1) of `lanes` values each, for
// the V * W lanes starting at src / dst (W lanes per vector); reads elements
// e0 - l - 1 .. e1 + l. The running sums stay in V vector registers.
typedef uint16_t U16x8 __attribute__((vector_size(16)));
typedef uint32_t U32x8 __attribute__((vector_size(32)));
typedef uint16_t U16x4 __attribute__((vector_size(8)));
typedef uint32_t U32x4 __attribute__((vector_size(16)));

#define CALLIGO_LOAD_WIDE(dst, p)               \
  do {                                          \
    Narrow n_;                                  \
    std::memcpy(&n_, (p), sizeof n_);           \
    (dst) = __builtin_convertvector(n_, Wide);  \
  } while (0)

template <class Narrow, class Wide, int V>
inline __attribute__((always_inline)) void BoxPassLanes(const uint16_t* __restrict src,
                                                        uint16_t* __restrict dst, int64_t lanes,
                                                        int64_t e0, int64_t e1, int64_t l,
                                                        uint32_t wi, uint32_t wo) {
  constexpr int W = sizeof(Narrow) / sizeof(uint16_t);
  Wide sum[V] = {};
  for (int64_t k = -l; k <= l; ++k) {
    const uint16_t* s = src + (e0 + k) * lanes;
    for (int j = 0; j < V; ++j) {
      Wide v;
      CALLIGO_LOAD_WIDE(v, s + j * W);
      sum[j] += v;
    }
  }
  constexpr uint32_t kHalf = kWeightOne / 2;
  for (int64_t e = e0; e < e1; ++e) {
    const uint16_t* prev = src + (e - l - 1) * lanes;
    const uint16_t* next = src + (e + l + 1) * lanes;
    const uint16_t* drop = src + (e - l) * lanes;
    uint16_t* out = dst + e * lanes;
    for (int j = 0; j < V; ++j) {
      Wide p, n, d;
      CALLIGO_LOAD_WIDE(p, prev + j * W);
      CALLIGO_LOAD_WIDE(n, next + j * W);
      CALLIGO_LOAD_WIDE(d, drop + j * W);
      const Wide v = (sum[j] * wi + (p + n) * wo + kHalf) >> kWeightShift;
      const Narrow o = __builtin_convertvector(v, Narrow);
      std::memcpy(out + j * W, &o, sizeof o);
      sum[j] += n - d;
    }
  }
}
#undef CALLIGO_LOAD_WIDE

void BoxPassGeneric(const uint16_t* __restrict src, uint16_t* __restrict dst, int64_t lanes,
                    int64_t e0, int64_t e1, const FixedBox& box) {
  const int64_t l = box.inner;
  const uint32_t wi = box.innerWeight, wo = box.outerWeight;
  int64_t i = 0;
  for (; i + 8 <= lanes; i += 8) {
    BoxPassLanes<U16x8, U32x8, 1>(src + i, dst + i, lanes, e0, e1, l, wi, wo);
  }
  for (; i < lanes; i += 4) {
    BoxPassLanes<U16x4, U32x4, 1>(src + i, dst + i, lanes, e0, e1, l, wi, wo);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define CALLIGO_BLUR_AVX2 1
// The same pass on 256-bit vectors: eight 32-bit sums per register.
template <int V>
__attribute__((target("avx2"), always_inline)) inline void BoxPassLanesAvx2(
    const uint16_t* __restrict src, uint16_t* __restrict dst, int64_t lanes, int64_t e0,
    int64_t e1, int64_t l, uint32_t wi, uint32_t wo) {
#define load(p) _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))
  __m256i sum[V];
  for (int j = 0; j < V; ++j) sum[j] = _mm256_setzero_si256();
  for (int64_t k = -l; k <= l; ++k) {
    const uint16_t* s = src + (e0 + k) * lanes;
    for (int j = 0; j < V; ++j) sum[j] = _mm256_add_epi32(sum[j], load(s + 8 * j));
  }
  const __m256i vwi = _mm256_set1_epi32(static_cast<int>(wi));
  const __m256i vwo = _mm256_set1_epi32(static_cast<int>(wo));
  const __m256i half = _mm256_set1_epi32(static_cast<int>(kWeightOne / 2));
  for (int64_t e = e0; e < e1; ++e) {
    const uint16_t* prev = src + (e - l - 1) * lanes;
    const uint16_t* next = src + (e + l + 1) * lanes;
    const uint16_t* drop = src + (e - l) * lanes;
    uint16_t* out = dst + e * lanes;
    for (int j = 0; j < V; ++j) {
      const __m256i n = load(next + 8 * j);
      const __m256i p = load(prev + 8 * j);
      __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(sum[j], vwi),
                                   _mm256_mullo_epi32(_mm256_add_epi32(p, n), vwo));
      v = _mm256_srli_epi32(_mm256_add_epi32(v, half), kWeightShift);
      const __m128i o = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * j), o);
      sum[j] = _mm256_add_epi32(sum[j], _mm256_sub_epi32(n, load(drop + 8 * j)));
    }
  }
#undef load
}

__attribute__((target("avx2"))) void BoxPassAvx2(const uint16_t* __restrict src,
                                                 uint16_t* __restrict dst, int64_t lanes,
                                                 int64_t e0, int64_t e1, const FixedBox& box) {
  const int64_t l = box.inner;
  const uint32_t wi = box.innerWeight, wo = box.outerWeight;
  int64_t i = 0;
  for (; i + 32 <= lanes; i += 32) BoxPassLanesAvx2<4>(src + i, dst + i, lanes, e0, e1, l, wi, wo);
  for (; i + 8 <= lanes; i += 8) BoxPassLanesAvx2<1>(src + i, dst + i, lanes, e0, e1, l, wi, wo);
  for (; i < lanes; i += 4) {
    BoxPassLanes<U16x4, U32x4, 1>(src + i, dst + i, lanes, e0, e1, l, wi, wo);
  }
}
#endif

void BoxPass(const uint16_t* __restrict src, uint16_t* __restrict dst, int64_t lanes, int64_t e0,
             int64_t e1, const FixedBox& box) {
#if defined(CALLIGO_BLUR_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return BoxPassAvx2(src, dst, lanes, e0, e1, box);
#endif
  BoxPassGeneric(src, dst, lanes, e0, e1, box);
}

}  // namespace

void RunPasses(uint16_t* a, uint16_t* b, int64_t lanes, int64_t n, int64_t pad,
               bool transparentOutside, const FixedBox& box) {
  const int64_t reach = box.inner + 1;
  uint16_t* bufs[2] = {a + pad * lanes, b + pad * lanes};
  for (int k = 0; k < kPasses; ++k) {
    int64_t margin = std::max<int64_t>(0, kPasses - 1 - k) * reach;
    uint16_t* dst = bufs[(k & 1) ^ 1];
    if (k == 0 && transparentOutside && margin > reach) {
      std::fill(dst - margin * lanes, dst - reach * lanes, uint16_t{0});
      std::fill(dst + (n + reach) * lanes, dst + (n + margin) * lanes, uint16_t{0});
      margin = reach;
    }
    BoxPass(bufs[k & 1], dst, lanes, -margin, n + margin, box);
  }
  static_assert(kPasses % 2 == 1, "the result must land in b");
}


}  // namespace calligo::platform::raster::blur
