#pragma once
// Drawing one bitmap onto another: a plain blend for a 1:1 draw at whole
// pixels, otherwise a separable bicubic filter in premultiplied space.

#include <cstdint>
#include <vector>

#include "platform/status.h"

namespace calligo::platform {
class Bitmap;
}

namespace calligo::platform::raster {

// Destination in device pixels (a negative size flips), source in pixels of
// the image.
struct ImageDraw {
  double dx, dy, dw, dh;
  double sx, sy, sw, sh;
};

// The cubic convolution kernel (a = -0.5): interpolating, so an unscaled draw
// at a fractional offset still reproduces flat areas and a whole-pixel offset
// reproduces the image.
double CubicKernel(double t);

// One output sample's taps along an axis: weights for source indices
// first .. first + count - 1, summing to 1.
struct Taps {
  int32_t first;
  int32_t count;
  uint32_t weight;  // offset of the first weight in the weights array
};

// Taps for output samples [out0, out1) along one axis. Output sample i sits at
// device coordinate i + 0.5 and maps to source coordinate
// src0 + (i + 0.5 - dst0) * srcLen / dstLen - 0.5. When shrinking, the kernel
// is widened by the scale so that it averages instead of skipping pixels.
// Source indices are clamped to [lo, hi].
void BuildTaps(int32_t out0, int32_t out1, double dst0, double dstLen, double src0, double srcLen,
               int32_t lo, int32_t hi, std::vector<Taps>* taps, std::vector<float>* weights);

Status DrawImage(Bitmap& target, const Bitmap& image, const ImageDraw& draw);

}  // namespace calligo::platform::raster
