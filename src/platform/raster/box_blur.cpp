#include "box_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/deadline.h"

namespace calligo::platform::raster {

namespace {

constexpr int kPasses = 3;
// Elements per working buffer: two buffers of this size stay within the L2 cache.
constexpr int64_t kBufferElements = 65536;

// Rows (or columns) per block: as many as fit in a buffer, a multiple of
// eight when that many fit, so that the lanes fill whole vectors.
int64_t BlockSize(int64_t span, int64_t channels, int64_t n) {
  int64_t k = kBufferElements / (span * channels);
  if (k >= 8) k -= k % 8;
  return std::clamp<int64_t>(k, 1, n);
}

// Levels are carried as 8.8 fixed point in 16 bits; weights as 0.16 fixed
// point summing to exactly 1, so a flat picture stays exactly flat and a
// weighted sum of levels (at most 255 * 256 * 65536 plus the rounding) fits
// in 32 bits.
constexpr int kWeightShift = 16;
constexpr uint32_t kWeightOne = 1u << kWeightShift;

struct FixedBox {
  int64_t inner;
  uint32_t innerWeight, outerWeight;
};

FixedBox ToFixed(const ExtendedBox& box) {
  const uint32_t taps = 2 * static_cast<uint32_t>(box.inner) + 1;
  uint32_t wi = static_cast<uint32_t>(std::lround(box.innerWeight * double{kWeightOne}));
  wi = std::min(wi, kWeightOne / taps);
  // The two outer taps share what is left; it must split evenly.
  if ((kWeightOne - taps * wi) % 2 != 0) --wi;
  return {box.inner, wi, (kWeightOne - taps * wi) / 2};
}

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

// Runs the passes over n elements padded by `pad` on both sides in `a`
// (element e at (e + pad) * lanes); the result lands in `b`. Each pass is
// computed as far out as the passes after it read. With a transparent
// outside, the first pass is zero beyond one reach of the picture, so it is
// only computed within that reach and zero-filled further out.
void RunPasses(uint16_t* a, uint16_t* b, int64_t lanes, int64_t n, int64_t pad,
               bool transparentOutside, const FixedBox& box) {
  CheckDeadline();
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

// Pixels to and from four 8.8 levels: a byte b becomes b * 256, and a level
// rounds back to the nearest byte, keeping 0 <= colour <= alpha.
#if defined(__SSE2__)
inline void UnpackPixels(const uint32_t* p, uint16_t* out, int64_t n) {
  const __m128i zero = _mm_setzero_si128();
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_unpacklo_epi8(zero, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 8), _mm_unpackhi_epi8(zero, v));
  }
  for (; i < n; ++i) {
    const __m128i v = _mm_cvtsi32_si128(static_cast<int>(p[i]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * i), _mm_unpacklo_epi8(zero, v));
  }
}

inline void UnpackPixel(uint32_t p, uint16_t* out) { UnpackPixels(&p, out, 1); }

inline uint32_t PackPixel(const uint16_t* in) {
  __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
  v = _mm_srli_epi16(_mm_add_epi16(v, _mm_set1_epi16(128)), 8);
  v = _mm_min_epi16(v, _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}

// The same for pixels whose levels lie `stride` values apart.
inline void UnpackPixelsStrided(const uint32_t* p, uint16_t* out, int64_t stride, int64_t n) {
  const __m128i zero = _mm_setzero_si128();
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128d lo = _mm_castsi128_pd(_mm_unpacklo_epi8(zero, v));
    const __m128d hi = _mm_castsi128_pd(_mm_unpackhi_epi8(zero, v));
    _mm_storel_pd(reinterpret_cast<double*>(out + i * stride), lo);
    _mm_storeh_pd(reinterpret_cast<double*>(out + (i + 1) * stride), lo);
    _mm_storel_pd(reinterpret_cast<double*>(out + (i + 2) * stride), hi);
    _mm_storeh_pd(reinterpret_cast<double*>(out + (i + 3) * stride), hi);
  }
  for (; i < n; ++i) UnpackPixels(p + i, out + i * stride, 1);
}

inline __m128i PackTwo(__m128i v) {
  v = _mm_srli_epi16(_mm_add_epi16(v, _mm_set1_epi16(128)), 8);
  return _mm_min_epi16(v, _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF));
}

inline void PackPixelsStrided(const uint16_t* in, int64_t stride, uint32_t* p, int64_t n) {
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const auto two = [&](int64_t k) {
      const __m128d a = _mm_loadl_pd(_mm_setzero_pd(), reinterpret_cast<const double*>(in + k * stride));
      return PackTwo(_mm_castpd_si128(
          _mm_loadh_pd(a, reinterpret_cast<const double*>(in + (k + 1) * stride))));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_packus_epi16(two(i), two(i + 2)));
  }
  for (; i < n; ++i) p[i] = PackPixel(in + i * stride);
}

inline void PackPixels(const uint16_t* in, uint32_t* p, int64_t n) {
  const __m128i half = _mm_set1_epi16(128);
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i + 8));
    a = _mm_srli_epi16(_mm_add_epi16(a, half), 8);
    b = _mm_srli_epi16(_mm_add_epi16(b, half), 8);
    a = _mm_min_epi16(a, _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF));
    b = _mm_min_epi16(b, _mm_shufflehi_epi16(_mm_shufflelo_epi16(b, 0xFF), 0xFF));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_packus_epi16(a, b));
  }
  for (; i < n; ++i) p[i] = PackPixel(in + 4 * i);
}
#else
inline void UnpackPixel(uint32_t p, uint16_t* out) {
  for (int c = 0; c < 4; ++c) out[c] = static_cast<uint16_t>(((p >> (8 * c)) & 0xFF) << 8);
}

inline void UnpackPixels(const uint32_t* p, uint16_t* out, int64_t n) {
  for (int64_t i = 0; i < n; ++i) UnpackPixel(p[i], out + 4 * i);
}

inline uint32_t PackPixel(const uint16_t* in) {
  const uint32_t a = std::min<uint32_t>((in[3] + 128u) >> 8, 255);
  uint32_t p = a << 24;
  for (int c = 0; c < 3; ++c) p |= std::min<uint32_t>((in[c] + 128u) >> 8, a) << (8 * c);
  return p;
}

inline void PackPixels(const uint16_t* in, uint32_t* p, int64_t n) {
  for (int64_t i = 0; i < n; ++i) p[i] = PackPixel(in + 4 * i);
}

inline void UnpackPixelsStrided(const uint32_t* p, uint16_t* out, int64_t stride, int64_t n) {
  for (int64_t i = 0; i < n; ++i) UnpackPixel(p[i], out + i * stride);
}

inline void PackPixelsStrided(const uint16_t* in, int64_t stride, uint32_t* p, int64_t n) {
  for (int64_t i = 0; i < n; ++i) p[i] = PackPixel(in + i * stride);
}
#endif

inline uint8_t PackLevel(uint16_t v) { return static_cast<uint8_t>((v + 128u) >> 8); }

// Columns are filtered in strips of this many lanes (16 pixels of four
// channels, or 64 of one): two 256-bit vectors of 32-bit sums, twice over.
constexpr int64_t kStripLanes = 64;
// Rows per tile of the column passes, at the least, whatever the blur's reach.
constexpr int64_t kMinTileRows = 64;

// The column passes of one strip of `lanes` lanes over `n` rows, run in tiles
// of `tile` rows so that the buffers stay small however tall the picture is.
// A tile is loaded with `pad` rows of context on either side (what the three
// passes read around it); each output row depends only on input rows within
// `pad` of it, so the tiles give exactly the values of one run down the whole
// column. The passes reuse both buffers, so the last 2 * pad rows of a tile's
// input, the first ones of the next tile, are kept aside in `carry` before
// they run. `load(e, lanes)` fills the lanes of picture row e, `store(e, in)`
// writes back output row e; the picture is filtered in place, which is safe
// because a tile's input rows are all loaded before any of its rows is
// written and later tiles read only rows below it (or the carry). A tile
// whose input is all zero is zero and is not written back.
template <class Load, class Store>
void ColumnPasses(uint16_t* a, uint16_t* b, uint16_t* carry, int64_t lanes, int64_t n,
                  int64_t tile, int64_t pad, bool transparentOutside, const FixedBox& box,
                  Load load, Store store) {
  const auto loadRow = [&](int64_t e, uint16_t* out) {
    if (e < 0 || e >= n) {
      if (transparentOutside) {
        std::fill(out, out + lanes, uint16_t{0});
        return;
      }
      e = std::clamp<int64_t>(e, 0, n - 1);
    }
    load(e, out);
  };
  for (int64_t y0 = 0; y0 < n; y0 += tile) {
    const int64_t y1 = std::min(n, y0 + tile);
    const int64_t count = y1 - y0;
    int64_t loaded = 0;
    if (y0 > 0) {
      std::copy(carry, carry + 2 * pad * lanes, a);
      loaded = 2 * pad;
    }
    for (int64_t i = loaded; i < count + 2 * pad; ++i) loadRow(y0 - pad + i, a + i * lanes);
    if (y1 < n) std::copy(a + count * lanes, a + (count + 2 * pad) * lanes, carry);
    uint16_t* const end = a + (count + 2 * pad) * lanes;
    if (std::all_of(a, end, [](uint16_t v) { return v == 0; })) continue;
    RunPasses(a, b, lanes, count, pad, false, box);
    for (int64_t e = y0; e < y1; ++e) store(e, b + (e - y0 + pad) * lanes);
  }
}

// Scratch for the column passes: two tile buffers and the carry.
struct ColumnBuffers {
  int64_t tile, pad, size;
};

ColumnBuffers ColumnLayout(int64_t n, int64_t lanes, const FixedBox& box) {
  const int64_t pad = kPasses * (box.inner + 1);
  int64_t tile = kBufferElements / lanes - 2 * pad;
  tile = std::clamp<int64_t>(tile, std::min(kMinTileRows, n), n);
  return {tile, pad, (tile + 2 * pad) * lanes};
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
                  bool transparentOutside, std::vector<uint16_t>* scratch) {
  if (pixels == nullptr || width <= 0 || height <= 0 || !(sigma > 0)) return;
  const FixedBox box = ToFixed(BoxForSigma(sigma, kPasses));
  // Input padding: what the first pass reads around the part it computes.
  const int64_t pad = int64_t{transparentOutside ? kPasses - 1 : kPasses} * (box.inner + 1);
  const int64_t w = width, h = height;

  const int64_t spanX = w + 2 * pad;
  const int64_t rows = BlockSize(spanX, 4, h);
  const int64_t cols = std::min<int64_t>(kStripLanes / 4, w);
  const ColumnBuffers column = ColumnLayout(h, cols * 4, box);
  const int64_t bufSize = std::max(spanX * rows * 4, column.size);
  const size_t need = static_cast<size_t>(2 * bufSize + 2 * column.pad * cols * 4);
  if (scratch->size() < need) scratch->resize(need);
  uint16_t* a = scratch->data();
  uint16_t* b = a + bufSize;
  uint16_t* carry = b + bufSize;

  // Rows: element = column, lanes = (row in block, channel).
  for (int64_t y0 = 0; y0 < h; y0 += rows) {
    const int64_t nr = std::min(rows, h - y0);
    const int64_t lanes = nr * 4;
    // Transparent rows stay transparent.
    const uint32_t* block = pixels + y0 * w;
    if (std::all_of(block, block + nr * w, [](uint32_t p) { return p == 0; })) continue;
    for (int64_t r = 0; r < nr; ++r) {
      const uint32_t* src = pixels + (y0 + r) * w;
      uint16_t* lane = a + r * 4;
      UnpackPixelsStrided(src, lane + pad * lanes, lanes, w);
      const uint32_t left = transparentOutside ? 0u : src[0];
      const uint32_t right = transparentOutside ? 0u : src[w - 1];
      for (int64_t e = 0; e < pad; ++e) {
        UnpackPixel(left, lane + e * lanes);
        UnpackPixel(right, lane + (w + pad + e) * lanes);
      }
    }
    RunPasses(a, b, lanes, w, pad, transparentOutside, box);
    for (int64_t r = 0; r < nr; ++r) {
      uint32_t* dst = pixels + (y0 + r) * w;
      PackPixelsStrided(b + pad * lanes + r * 4, lanes, dst, w);
    }
  }

  // Columns: element = row, lanes = (column in strip, channel).
  for (int64_t x0 = 0; x0 < w; x0 += cols) {
    const int64_t nc = std::min(cols, w - x0);
    ColumnPasses(
        a, b, carry, nc * 4, h, column.tile, column.pad, transparentOutside, box,
        [&](int64_t y, uint16_t* out) { UnpackPixels(pixels + y * w + x0, out, nc); },
        [&](int64_t y, const uint16_t* in) { PackPixels(in, pixels + y * w + x0, nc); });
  }
}

namespace {

// The row passes of a one-channel picture: `load(y, lane, stride)` puts the
// levels of row y at lane[(x + pad) * stride]; `store(y, in, stride)` takes
// row y's result from in[x * stride]. Blocks of rows that are all zero give
// zero rows and are handed to `zero(y0, rows)`.
template <class Load, class Store, class Zero, class IsZero>
void AlphaRowPasses(uint16_t* a, uint16_t* b, int64_t w, int64_t h, int64_t rows, int64_t pad,
                    bool transparentOutside, const FixedBox& box, IsZero isZero, Load load,
                    Store store, Zero zero) {
  const auto round4 = [](int64_t n) { return (n + 3) & ~int64_t{3}; };
  const int64_t spanX = w + 2 * pad;
  for (int64_t y0 = 0; y0 < h; y0 += rows) {
    const int64_t nr = std::min(rows, h - y0);
    const int64_t lanes = round4(nr);
    if (isZero(y0, nr)) {
      zero(y0, nr);
      continue;
    }
    for (int64_t r = 0; r < lanes; ++r) {
      uint16_t* lane = a + r;
      if (r >= nr) {
        for (int64_t e = 0; e < spanX; ++e) lane[e * lanes] = 0;
        continue;
      }
      load(y0 + r, lane + pad * lanes, lanes);
      const uint16_t left = transparentOutside ? 0 : lane[pad * lanes];
      const uint16_t right = transparentOutside ? 0 : lane[(w + pad - 1) * lanes];
      for (int64_t e = 0; e < pad; ++e) {
        lane[e * lanes] = left;
        lane[(w + pad + e) * lanes] = right;
      }
    }
    RunPasses(a, b, lanes, w, pad, transparentOutside, box);
    for (int64_t r = 0; r < nr; ++r) store(y0 + r, b + pad * lanes + r, lanes);
  }
}

struct AlphaLayout {
  FixedBox box;
  int64_t pad, rows, cols;
  ColumnBuffers column;
  int64_t bufSize;
};

AlphaLayout PlanAlpha(int64_t w, int64_t h, double sigma, bool transparentOutside,
                      std::vector<uint16_t>* scratch) {
  AlphaLayout p;
  p.box = ToFixed(BoxForSigma(sigma, kPasses));
  p.pad = int64_t{transparentOutside ? kPasses - 1 : kPasses} * (p.box.inner + 1);
  const int64_t spanX = w + 2 * p.pad;
  p.rows = BlockSize(spanX, 1, h);
  p.cols = std::min<int64_t>(kStripLanes, w);
  p.column = ColumnLayout(h, (p.cols + 3) & ~int64_t{3}, p.box);
  p.bufSize = std::max(spanX * ((p.rows + 3) & ~int64_t{3}), p.column.size);
  const size_t need =
      static_cast<size_t>(2 * p.bufSize + 2 * p.column.pad * ((p.cols + 3) & ~int64_t{3}));
  if (scratch->size() < need) scratch->resize(need);
  return p;
}

}  // namespace

void GaussianBlurAlpha(uint8_t* data, int32_t width, int32_t height, double sigma,
                       bool transparentOutside, std::vector<uint16_t>* scratch) {
  if (data == nullptr || width <= 0 || height <= 0 || !(sigma > 0)) return;
  const int64_t w = width, h = height;
  const AlphaLayout p = PlanAlpha(w, h, sigma, transparentOutside, scratch);
  uint16_t* a = scratch->data();
  uint16_t* b = a + p.bufSize;
  uint16_t* carry = b + p.bufSize;

  // Rows: element = column, lanes = rows of the block (padded to whole vectors).
  AlphaRowPasses(
      a, b, w, h, p.rows, p.pad, transparentOutside, p.box,
      [&](int64_t y0, int64_t nr) {
        const uint8_t* block = data + y0 * w;
        return std::all_of(block, block + nr * w, [](uint8_t v) { return v == 0; });
      },
      [&](int64_t y, uint16_t* lane, int64_t stride) {
        const uint8_t* src = data + y * w;
        for (int64_t x = 0; x < w; ++x) lane[x * stride] = static_cast<uint16_t>(src[x] << 8);
      },
      [&](int64_t y, const uint16_t* in, int64_t stride) {
        uint8_t* dst = data + y * w;
        for (int64_t x = 0; x < w; ++x) dst[x] = PackLevel(in[x * stride]);
      },
      [](int64_t, int64_t) {});

  // Columns: element = row, lanes = columns of the strip.
  for (int64_t x0 = 0; x0 < w; x0 += p.cols) {
    const int64_t nc = std::min(p.cols, w - x0);
    const int64_t lanes = (nc + 3) & ~int64_t{3};
    ColumnPasses(
        a, b, carry, lanes, h, p.column.tile, p.column.pad, transparentOutside, p.box,
        [&](int64_t y, uint16_t* out) {
          const uint8_t* src = data + y * w + x0;
          for (int64_t c = 0; c < nc; ++c) out[c] = static_cast<uint16_t>(src[c] << 8);
          std::fill(out + nc, out + lanes, uint16_t{0});
        },
        [&](int64_t y, const uint16_t* in) {
          uint8_t* dst = data + y * w + x0;
          for (int64_t c = 0; c < nc; ++c) dst[c] = PackLevel(in[c]);
        });
  }
}

void GaussianBlurAlphaWide(const uint8_t* data, size_t stride, int32_t width, int32_t height,
                           double sigma, bool transparentOutside, uint16_t* out,
                           std::vector<uint16_t>* scratch) {
  if (data == nullptr || out == nullptr || width <= 0 || height <= 0) return;
  const int64_t w = width, h = height;
  if (!(sigma > 0)) {
    for (int64_t y = 0; y < h; ++y) {
      for (int64_t x = 0; x < w; ++x) out[y * w + x] = static_cast<uint16_t>(data[y * stride + x] << 8);
    }
    return;
  }
  const AlphaLayout p = PlanAlpha(w, h, sigma, transparentOutside, scratch);
  uint16_t* a = scratch->data();
  uint16_t* b = a + p.bufSize;
  uint16_t* carry = b + p.bufSize;

  // Rows, from the mask into `out`, kept at full precision.
  AlphaRowPasses(
      a, b, w, h, p.rows, p.pad, transparentOutside, p.box,
      [&](int64_t y0, int64_t nr) {
        for (int64_t y = y0; y < y0 + nr; ++y) {
          const uint8_t* row = data + y * stride;
          if (!std::all_of(row, row + w, [](uint8_t v) { return v == 0; })) return false;
        }
        return true;
      },
      [&](int64_t y, uint16_t* lane, int64_t step) {
        const uint8_t* src = data + y * stride;
        for (int64_t x = 0; x < w; ++x) lane[x * step] = static_cast<uint16_t>(src[x] << 8);
      },
      [&](int64_t y, const uint16_t* in, int64_t step) {
        uint16_t* dst = out + y * w;
        for (int64_t x = 0; x < w; ++x) dst[x] = in[x * step];
      },
      [&](int64_t y0, int64_t nr) { std::fill(out + y0 * w, out + (y0 + nr) * w, uint16_t{0}); });

  // Columns, in place in `out`.
  for (int64_t x0 = 0; x0 < w; x0 += p.cols) {
    const int64_t nc = std::min(p.cols, w - x0);
    const int64_t lanes = (nc + 3) & ~int64_t{3};
    ColumnPasses(
        a, b, carry, lanes, h, p.column.tile, p.column.pad, transparentOutside, p.box,
        [&](int64_t y, uint16_t* row) {
          std::copy(out + y * w + x0, out + y * w + x0 + nc, row);
          std::fill(row + nc, row + lanes, uint16_t{0});
        },
        [&](int64_t y, const uint16_t* in) { std::copy(in, in + nc, out + y * w + x0); });
  }
}

}  // namespace calligo::platform::raster
