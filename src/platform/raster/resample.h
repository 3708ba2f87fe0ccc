#pragma once
// Drawing one bitmap onto another: a plain blend for a 1:1 draw at whole
// pixels, otherwise a separable bicubic filter in premultiplied space.

#include <cstdint>
#include <vector>

#include "platform/status.h"

#include "platform/alpha_mask.h"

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

// One 8-bit channel (a coverage mask, all of it) stretched over the target
// rectangle (0, 0, width, height) by the same filter, with the same taps and
// the same float sums as DrawImage gives the alpha of an image holding that
// coverage. Rows are made one at a time, in any order, so that a picture can
// be composited band by band; each thread keeps its own Cursor. Rows of the
// mask that hold nothing are never filtered.
class MaskStretch {
 public:
  // The filtered source rows a thread keeps while it walks down the target.
  struct Cursor {
    std::vector<float> ring;
    std::vector<int32_t> ringRow;
    std::vector<MaskSpan> ringSpan;
  };

  // `mask` must outlive the stretch; width and height are positive.
  MaskStretch(const AlphaMask& mask, int32_t width, int32_t height);

  // The same size both ways: DrawImage blends such a draw 1:1, so the mask's
  // own bytes are the coverage and Row is not used.
  bool OneToOne() const { return oneToOne_; }

  // Gives the cursor its memory ahead of the first Row.
  void Prepare(Cursor& cursor) const;

  // Coverage (0 .. 255 before clamping) of target row y: out[x] for x in the
  // returned span, which is empty when the row gets nothing; `out` has room
  // for the target's width.
  MaskSpan Row(Cursor& cursor, int32_t y, float* out) const;

 private:
  // Columns [x0, x1) of source row j filtered horizontally into the cursor.
  const float* Filtered(Cursor& cursor, int32_t j, MaskSpan* span) const;

  const AlphaMask& mask_;
  int32_t width_, height_;
  bool oneToOne_;
  int32_t ringSize_ = 1;
  std::vector<Taps> tapsX_, tapsY_;
  std::vector<float> weightsX_, weightsY_;
  // Target columns that read source column s: [firstOut_[s], lastOut_[s]].
  std::vector<int32_t> firstOut_, lastOut_;
};

}  // namespace calligo::platform::raster
