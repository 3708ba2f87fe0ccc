#pragma once
// A Gaussian-like blur: sigma = radius / 2, applied to a whole bitmap in place.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "status.h"

namespace calligo::platform {

class Bitmap;
class AlphaMask;

class BlurEffect : public StatusHolder {
 public:
  BlurEffect() = default;

  // A radius that is not finite or lies outside 0..255 is refused; the effect
  // keeps its earlier parameters.
  Status SetParameters(float radius, bool expandEdge);
  float Radius() const { return radius_; }
  bool ExpandEdge() const { return expandEdge_; }

  // Blurs the whole bitmap. Radius 0 leaves it unchanged. With expand-edge,
  // pixels outside the bitmap count as transparent.
  Status Apply(Bitmap& bitmap);
  // The same blur on a one-channel coverage mask: its values come out as the
  // alpha of an ARGB bitmap holding the same coverage would.
  Status Apply(AlphaMask& mask);
  // The same blur on the width x height window of `mask` at (x, y), the
  // window standing alone (what lies around it in the mask plays no part),
  // written into `out` (width * height values, rows `width` apart) as 8.8
  // fixed point without rounding to whole levels: level v reads v * 256.
  Status ApplyWide(const AlphaMask& mask, int32_t x, int32_t y, int32_t width, int32_t height,
                   uint16_t* out);

  // Scratch kept from the last application, reused by the next one.
  size_t AuxiliaryDataSize() const { return scratch_.size() * sizeof(uint16_t); }
  void FreeAuxiliaryData() { std::vector<uint16_t>().swap(scratch_); }

 private:
  float radius_ = 0;
  bool expandEdge_ = true;
  std::vector<uint16_t> scratch_;
};

}  // namespace calligo::platform
