#pragma once
// Golden images for rendered requests: small PNG fixtures and the
// gradient-weighted comparison used for anything drawn from glyph outlines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace calligo::testing {

// Straight (not premultiplied) 0xAARRGGBB pixels, row after row.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

bool WritePng(const std::string& path, const Image& image);
std::optional<Image> ReadPng(const std::string& path);

struct Comparison {
  bool sameSize = false;
  double worstError = 0;  // largest weighted error over all pixels and channels
  int32_t worstX = -1;
  int32_t worstY = -1;
};

// Errors are taken per channel on premultiplied values in 0..1, each divided
// by how steep the expected image is there:
//   error = |actual - expected| / (1/255 + max(side / 4, diagonal / 8))
// where `side` and `diagonal` are the largest differences between the
// expected pixel and its four side and four diagonal neighbours. A flat area
// therefore allows about one level of difference, a glyph edge much more,
// so anti-aliasing that moves by a fraction of a pixel still passes.
Comparison CompareWeighted(const Image& actual, const Image& expected);

// The tolerance goldens are held to: a weighted error of at most 2.
inline constexpr double kGoldenTolerance = 2.0;

}  // namespace calligo::testing
