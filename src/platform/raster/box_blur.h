#pragma once
// Gaussian blur by three extended box passes per axis.
//
// Three passes of a box filter of variance sigma^2 / 3 each approach a
// Gaussian closely. A plain box has only odd integer widths and so only
// coarse variances; an extended box (Gwosdek et al., 2011) adds a fractional
// weight at both ends, which hits the variance exactly for any sigma. Each
// pass is a running sum: the cost per pixel does not depend on the radius.
// Rows are filtered in blocks of a few rows and columns in strips of a few
// columns, each copied into a small buffer laid out so that the running sum
// advances over whole vectors of neighbouring rows or columns; the scratch
// stays small whatever the bitmap's size. Levels are carried as 16-bit fixed
// point (eight bits below the level) and the weights as 16-bit fractions that
// sum to exactly one, so the passes run on integer vectors, a flat picture
// stays exactly flat, and the rounding inside is far below one level.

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

}  // namespace calligo::platform::raster
