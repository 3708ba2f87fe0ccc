#pragma once
// PNG files in one pass: 8-bit RGBA, straight alpha, exactly the picture's
// values (a pixel nothing painted stays 255,255,255,0).
//
// Each row is filtered once and the whole image compressed by one call of a
// fast whole-buffer deflate; the file is IHDR, sRGB, one IDAT, IEND. The
// compression level says what the picture is for:
//   kPngFastLevel     pictures made in bulk or streamed (batch, -o -): the SUB
//                     filter on every row and the quickest deflate level;
//   kPngDefaultLevel  a single file someone keeps: each row takes the filter
//                     that leaves the smallest sum of absolute differences
//                     (the usual heuristic), and a middle deflate level;
//   0 ... 12          chosen by the caller: 0 stores, 12 tries hardest. From
//                     level 3 on the rows are filtered per row.
// A writer keeps its buffers and compressors, so one writer per worker
// encodes picture after picture without allocating again.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pixel_view.h"

struct libdeflate_compressor;

namespace calligo::pictures {

inline constexpr int kPngFastLevel = 1;
inline constexpr int kPngDefaultLevel = 6;
inline constexpr int kPngMaxLevel = 12;

class PngWriter {
 public:
  PngWriter() = default;
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  ~PngWriter();

  // The file's bytes into `out` (replacing what it held); false with the
  // reason in `why` when the picture has no pixels, is too large for one
  // PNG, the level is outside 0 ... 12, or memory ran out.
  bool Encode(const PixelView& picture, int level, std::vector<uint8_t>& out, std::string& why);

 private:
  libdeflate_compressor* Compressor(int level);

  std::array<libdeflate_compressor*, kPngMaxLevel + 1> compressors_{};
  std::vector<uint8_t> filtered_;  // filter byte + row, for every row
  std::vector<uint8_t> rows_[2];   // this row and the one above, as RGBA
  std::vector<uint8_t> trial_;     // a candidate filtered row
};

}  // namespace calligo::pictures
