#include "png_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace calligo::pictures {
namespace {

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };
constexpr size_t kBytesPerPixel = 4;
// The longest chunk PNG allows.
constexpr size_t kMaxChunkData = 0x7FFFFFFF;

void PutBig32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

// Appends a chunk whose data is already at out[start + 8 ...]: writes its
// length and type in front and its CRC (over type and data) behind.
void FinishChunk(std::vector<uint8_t>& out, size_t start, const char type[4], size_t length) {
  PutBig32(out.data() + start, static_cast<uint32_t>(length));
  std::memcpy(out.data() + start + 4, type, 4);
  const uint32_t crc = libdeflate_crc32(0, out.data() + start + 4, 4 + length);
  PutBig32(out.data() + start + 8 + length, crc);
}

void AppendChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t length) {
  const size_t start = out.size();
  out.resize(start + 12 + length);
  if (length) std::memcpy(out.data() + start + 8, data, length);
  FinishChunk(out, start, type, length);
}

uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Filters one row: `cur` and `prev` (zeros above the first row) are
// 4 * width bytes; `to` gets as many.
void FilterRow(Filter filter, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* to) {
  constexpr size_t bpp = kBytesPerPixel;
  switch (filter) {
    case kNone:
      std::memcpy(to, cur, n);
      break;
    case kSub:
      for (size_t i = 0; i < std::min(bpp, n); ++i) to[i] = cur[i];
      for (size_t i = bpp; i < n; ++i) to[i] = static_cast<uint8_t>(cur[i] - cur[i - bpp]);
      break;
    case kUp:
      for (size_t i = 0; i < n; ++i) to[i] = static_cast<uint8_t>(cur[i] - prev[i]);
      break;
    case kAverage:
      for (size_t i = 0; i < std::min(bpp, n); ++i) to[i] = static_cast<uint8_t>(cur[i] - (prev[i] >> 1));
      for (size_t i = bpp; i < n; ++i) to[i] = static_cast<uint8_t>(cur[i] - ((cur[i - bpp] + prev[i]) >> 1));
      break;
    case kPaeth:
      for (size_t i = 0; i < std::min(bpp, n); ++i) to[i] = static_cast<uint8_t>(cur[i] - prev[i]);
      for (size_t i = bpp; i < n; ++i) {
        to[i] = static_cast<uint8_t>(cur[i] - Paeth(cur[i - bpp], prev[i], prev[i - bpp]));
      }
      break;
  }
}

// The usual measure of how well a filtered row will compress: the sum of
// its bytes read as signed values, in absolute terms.
uint64_t Cost(const uint8_t* row, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(row[i])));
  return sum;
}

}  // namespace

PngWriter::~PngWriter() {
  for (libdeflate_compressor* c : compressors_) {
    if (c) libdeflate_free_compressor(c);
  }
}

libdeflate_compressor* PngWriter::Compressor(int level) {
  libdeflate_compressor*& c = compressors_[static_cast<size_t>(level)];
  if (!c) c = libdeflate_alloc_compressor(level);
  return c;
}

bool PngWriter::Encode(const PixelView& picture, int level, std::vector<uint8_t>& out, std::string& why) {
  out.clear();
  if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0) {
    why = "the picture has no pixels";
    return false;
  }
  if (level < 0 || level > kPngMaxLevel) {
    why = "the PNG level " + std::to_string(level) + " is outside 0 ... " + std::to_string(kPngMaxLevel);
    return false;
  }
  const size_t width = static_cast<size_t>(picture.width);
  const size_t height = static_cast<size_t>(picture.height);
  const size_t rowBytes = kBytesPerPixel * width;
  if (rowBytes + 1 > (std::numeric_limits<size_t>::max() / height)) {
    why = "the picture is too large for a PNG";
    return false;
  }
  const size_t filteredBytes = (rowBytes + 1) * height;
  libdeflate_compressor* compressor = Compressor(level);
  if (!compressor) {
    why = "out of memory for the PNG compressor";
    return false;
  }
  const size_t bound = libdeflate_zlib_compress_bound(compressor, filteredBytes);
  try {
    filtered_.resize(filteredBytes);
    rows_[0].assign(rowBytes, 0);
    rows_[1].resize(rowBytes);
    trial_.resize(rowBytes);
    out.reserve(8 + 25 + 13 + 12 + bound + 12);
  } catch (const std::bad_alloc&) {
    why = "out of memory for the PNG";
    return false;
  }

  const bool perRow = level >= 3;
  for (size_t y = 0; y < height; ++y) {
    std::vector<uint8_t>& prev = rows_[y % 2];
    std::vector<uint8_t>& cur = rows_[(y + 1) % 2];
    RowAsRgba(picture, static_cast<int32_t>(y), cur.data());
    uint8_t* to = filtered_.data() + y * (rowBytes + 1);
    if (level == 0) {
      to[0] = kNone;
      std::memcpy(to + 1, cur.data(), rowBytes);
    } else if (!perRow) {
      to[0] = kSub;
      FilterRow(kSub, cur.data(), prev.data(), rowBytes, to + 1);
    } else {
      uint64_t best = std::numeric_limits<uint64_t>::max();
      for (const Filter f : {kNone, kSub, kUp, kAverage, kPaeth}) {
        FilterRow(f, cur.data(), prev.data(), rowBytes, trial_.data());
        const uint64_t cost = Cost(trial_.data(), rowBytes);
        if (cost < best) {
          best = cost;
          to[0] = f;
          std::memcpy(to + 1, trial_.data(), rowBytes);
        }
      }
    }
  }

  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.assign(kSignature, kSignature + 8);
  uint8_t header[13];
  PutBig32(header, static_cast<uint32_t>(picture.width));
  PutBig32(header + 4, static_cast<uint32_t>(picture.height));
  header[8] = 8;   // bits per sample
  header[9] = 6;   // colour type: RGB with alpha
  header[10] = 0;  // deflate
  header[11] = 0;  // adaptive filtering
  header[12] = 0;  // not interlaced
  AppendChunk(out, "IHDR", header, sizeof header);
  const uint8_t perceptual = 0;
  AppendChunk(out, "sRGB", &perceptual, 1);

  const size_t start = out.size();
  out.resize(start + 8 + bound + 4);
  const size_t packed =
      libdeflate_zlib_compress(compressor, filtered_.data(), filteredBytes, out.data() + start + 8, bound);
  if (packed == 0 || packed > kMaxChunkData) {
    out.clear();
    why = "the picture is too large for one PNG";
    return false;
  }
  out.resize(start + 8 + packed + 4);
  FinishChunk(out, start, "IDAT", packed);
  AppendChunk(out, "IEND", nullptr, 0);
  return true;
}

}  // namespace calligo::pictures
