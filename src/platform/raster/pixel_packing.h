#pragma once
// Pixels and levels to and from the blur's lanes of 8.8 fixed point: a byte b
// becomes b * 256, and a level rounds back to the nearest byte, keeping
// 0 <= colour <= alpha for premultiplied pixels.

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace calligo::platform::raster::blur {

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

}  // namespace calligo::platform::raster::blur
