#include "box_blur.h"

#include <algorithm>
#include <cmath>

#include "blur_passes.h"
#include "pixel_packing.h"

// The drivers of the blur: they lay a picture out in lanes of 8.8 levels
// (pixel_packing.h) and run the passes (blur_passes.h) along its rows and
// then its columns.

namespace calligo::platform::raster {

using namespace blur;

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

// The one-channel blur, one driver for every way of keeping the levels.
// `io` supplies the picture and takes the result:
//   RowsZero(y0, n)            whether source rows [y0, y0 + n) are all zero
//   LoadRow(y, lane, step)     levels of source row y (8.8) at lane[x * step]
//   StoreRow(y, in, step)      row y after the row passes, from in[x * step]
//   ZeroRows(y0, n)            rows [y0, y0 + n) after the row passes are zero
//   LoadColumns(y, x0, n, out) n levels of row y from column x0, after the row passes
//   StoreColumns(y, x0, n, in) the same levels after the column passes
// Rows are filtered in blocks, element = column and lanes = rows of the
// block (padded to whole vectors); then columns in strips, element = row and
// lanes = columns of the strip.
template <class Io>
void BlurAlpha(int64_t w, int64_t h, double sigma, bool transparentOutside,
               std::vector<uint16_t>* scratch, Io& io) {
  const auto round4 = [](int64_t n) { return (n + 3) & ~int64_t{3}; };
  const FixedBox box = ToFixed(BoxForSigma(sigma, kPasses));
  const int64_t pad = int64_t{transparentOutside ? kPasses - 1 : kPasses} * (box.inner + 1);
  const int64_t spanX = w + 2 * pad;
  const int64_t rows = BlockSize(spanX, 1, h);
  const int64_t cols = std::min<int64_t>(kStripLanes, w);
  const ColumnBuffers column = ColumnLayout(h, round4(cols), box);
  const int64_t bufSize = std::max(spanX * round4(rows), column.size);
  const size_t need = static_cast<size_t>(2 * bufSize + 2 * column.pad * round4(cols));
  if (scratch->size() < need) scratch->resize(need);
  uint16_t* a = scratch->data();
  uint16_t* b = a + bufSize;
  uint16_t* carry = b + bufSize;

  for (int64_t y0 = 0; y0 < h; y0 += rows) {
    const int64_t nr = std::min(rows, h - y0);
    const int64_t lanes = round4(nr);
    if (io.RowsZero(y0, nr)) {
      io.ZeroRows(y0, nr);
      continue;
    }
    for (int64_t r = 0; r < lanes; ++r) {
      uint16_t* lane = a + r;
      if (r >= nr) {
        for (int64_t e = 0; e < spanX; ++e) lane[e * lanes] = 0;
        continue;
      }
      io.LoadRow(y0 + r, lane + pad * lanes, lanes);
      const uint16_t left = transparentOutside ? 0 : lane[pad * lanes];
      const uint16_t right = transparentOutside ? 0 : lane[(w + pad - 1) * lanes];
      for (int64_t e = 0; e < pad; ++e) {
        lane[e * lanes] = left;
        lane[(w + pad + e) * lanes] = right;
      }
    }
    RunPasses(a, b, lanes, w, pad, transparentOutside, box);
    for (int64_t r = 0; r < nr; ++r) io.StoreRow(y0 + r, b + pad * lanes + r, lanes);
  }

  for (int64_t x0 = 0; x0 < w; x0 += cols) {
    const int64_t nc = std::min(cols, w - x0);
    const int64_t lanes = round4(nc);
    ColumnPasses(
        a, b, carry, lanes, h, column.tile, column.pad, transparentOutside, box,
        [&](int64_t y, uint16_t* out) {
          io.LoadColumns(y, x0, nc, out);
          std::fill(out + nc, out + lanes, uint16_t{0});
        },
        [&](int64_t y, const uint16_t* in) { io.StoreColumns(y, x0, nc, in); });
  }
}

bool AllZero(const uint8_t* p, int64_t n) {
  return std::all_of(p, p + n, [](uint8_t v) { return v == 0; });
}

// A mask blurred in place: rounded to whole levels after each direction.
struct InPlaceLevels {
  uint8_t* data;
  int64_t w;
  bool RowsZero(int64_t y0, int64_t n) const { return AllZero(data + y0 * w, n * w); }
  void LoadRow(int64_t y, uint16_t* lane, int64_t step) const {
    const uint8_t* src = data + y * w;
    for (int64_t x = 0; x < w; ++x) lane[x * step] = static_cast<uint16_t>(src[x] << 8);
  }
  void StoreRow(int64_t y, const uint16_t* in, int64_t step) const {
    uint8_t* dst = data + y * w;
    for (int64_t x = 0; x < w; ++x) dst[x] = PackLevel(in[x * step]);
  }
  void ZeroRows(int64_t, int64_t) const {}
  void LoadColumns(int64_t y, int64_t x0, int64_t n, uint16_t* out) const {
    const uint8_t* src = data + y * w + x0;
    for (int64_t c = 0; c < n; ++c) out[c] = static_cast<uint16_t>(src[c] << 8);
  }
  void StoreColumns(int64_t y, int64_t x0, int64_t n, const uint16_t* in) const {
    uint8_t* dst = data + y * w + x0;
    for (int64_t c = 0; c < n; ++c) dst[c] = PackLevel(in[c]);
  }
};

// A mask blurred into 8.8 levels, kept at full precision between the
// directions.
struct WideLevels {
  const uint8_t* data;
  size_t stride;
  uint16_t* out;
  int64_t w;
  bool RowsZero(int64_t y0, int64_t n) const {
    for (int64_t y = y0; y < y0 + n; ++y) {
      if (!AllZero(data + y * stride, w)) return false;
    }
    return true;
  }
  void LoadRow(int64_t y, uint16_t* lane, int64_t step) const {
    const uint8_t* src = data + y * stride;
    for (int64_t x = 0; x < w; ++x) lane[x * step] = static_cast<uint16_t>(src[x] << 8);
  }
  void StoreRow(int64_t y, const uint16_t* in, int64_t step) const {
    uint16_t* dst = out + y * w;
    for (int64_t x = 0; x < w; ++x) dst[x] = in[x * step];
  }
  void ZeroRows(int64_t y0, int64_t n) const {
    std::fill(out + y0 * w, out + (y0 + n) * w, uint16_t{0});
  }
  void LoadColumns(int64_t y, int64_t x0, int64_t n, uint16_t* lanes) const {
    std::copy(out + y * w + x0, out + y * w + x0 + n, lanes);
  }
  void StoreColumns(int64_t y, int64_t x0, int64_t n, const uint16_t* in) const {
    std::copy(in, in + n, out + y * w + x0);
  }
};

}  // namespace

void GaussianBlurAlpha(uint8_t* data, int32_t width, int32_t height, double sigma,
                       bool transparentOutside, std::vector<uint16_t>* scratch) {
  if (data == nullptr || width <= 0 || height <= 0 || !(sigma > 0)) return;
  InPlaceLevels io{data, width};
  BlurAlpha(width, height, sigma, transparentOutside, scratch, io);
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
  WideLevels io{data, stride, out, w};
  BlurAlpha(w, h, sigma, transparentOutside, scratch, io);
}

}  // namespace calligo::platform::raster
