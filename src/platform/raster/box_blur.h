#pragma once
// Gaussian blur by three extended box passes per axis.
//
// Three passes of a box filter of variance sigma^2 / 3 each approach a
// Gaussian closely. A plain box has only odd integer widths and so only
// coarse variances; an extended box (Gwosdek et al., 2011) adds a fractional
// weight at both ends, which hits the variance exactly for any sigma. Each
// pass is a running sum: the cost per pixel does not depend on the radius.
// Rows are filtered in blocks of a few rows, each copied into a small buffer
// laid out so that the running sum advances over whole vectors of
// neighbouring rows. Columns are filtered in strips of 64 lanes (16 pixels of
// four channels, 64 of one), each strip in tiles of rows with the blur's reach
// of context around them, so the vectors stay full and the scratch stays
// small however tall the picture is. Levels are carried as 16-bit fixed
// point (eight bits below the level) and the weights as 16-bit fractions that
// sum to exactly one, so the passes run on integer vectors, a flat picture
// stays exactly flat, and the rounding inside is far below one level.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace calligo::platform::raster {

struct ExtendedBox {
  int32_t inner;  // l: the box covers -l..l fully
  float innerWeight;
  float outerWeight;  // weight of the taps at -(l+1) and l+1
};

ExtendedBox BoxForSigma(double sigma, int passes);

// Blurs premultiplied pixels in place with standard deviation `sigma`.
// With `transparentOutside`, pixels beyond the edges count as transparent
// (and what spills out is lost); otherwise the edge pixels repeat.
void GaussianBlur(uint32_t* pixels, int32_t width, int32_t height, double sigma,
                  bool transparentOutside, std::vector<uint16_t>* scratch);

// The same blur on one 8-bit channel (a coverage mask), rounded to the
// nearest level.
void GaussianBlurAlpha(uint8_t* data, int32_t width, int32_t height, double sigma,
                       bool transparentOutside, std::vector<uint16_t>* scratch);

// The same blur on one 8-bit channel, without rounding to whole levels on the
// way or at the end: the width x height mask at `data` (rows `stride` bytes
// apart) is blurred into `out` (width * height values, rows `width` apart) as
// 8.8 fixed point, a level v coming out as about v * 256 (0 .. 255 * 256).
// Sigma 0 or below copies the mask, shifted to 8.8.
void GaussianBlurAlphaWide(const uint8_t* data, size_t stride, int32_t width, int32_t height,
                           double sigma, bool transparentOutside, uint16_t* out,
                           std::vector<uint16_t>* scratch);

}  // namespace calligo::platform::raster
