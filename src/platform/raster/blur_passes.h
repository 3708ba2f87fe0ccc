#pragma once
// The passes of the box blur (box_blur.h): fixed-point extended boxes, the
// running-sum passes over blocks of lanes, run on vectors (AVX2 where the
// processor has it), and the tiling of the column passes. The drivers in
// box_blur.cpp lay pictures out in lanes and call these.

#include <algorithm>
#include <cstdint>

#include "box_blur.h"

namespace calligo::platform::raster::blur {

constexpr int kPasses = 3;
// Elements per working buffer: two buffers of this size stay within the L2 cache.
constexpr int64_t kBufferElements = 65536;

// Rows (or columns) per block: as many as fit in a buffer, a multiple of
// eight when that many fit, so that the lanes fill whole vectors.
int64_t BlockSize(int64_t span, int64_t channels, int64_t n);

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

FixedBox ToFixed(const ExtendedBox& box);

// Runs the passes over n elements padded by `pad` on both sides in `a`
// (element e at (e + pad) * lanes); the result lands in `b`. Each pass is
// computed as far out as the passes after it read. With a transparent
// outside, the first pass is zero beyond one reach of the picture, so it is
// only computed within that reach and zero-filled further out.
void RunPasses(uint16_t* a, uint16_t* b, int64_t lanes, int64_t n, int64_t pad,
               bool transparentOutside, const FixedBox& box);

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

inline ColumnBuffers ColumnLayout(int64_t n, int64_t lanes, const FixedBox& box) {
  const int64_t pad = kPasses * (box.inner + 1);
  int64_t tile = kBufferElements / lanes - 2 * pad;
  tile = std::clamp<int64_t>(tile, std::min(kMinTileRows, n), n);
  return {tile, pad, (tile + 2 * pad) * lanes};
}


}  // namespace calligo::platform::raster::blur
