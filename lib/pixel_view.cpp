#include "pixel_view.h"

#include <cstring>

namespace calligo::pictures {

void RowAsRgba(const PixelView& view, int32_t y, uint8_t* rgba) {
  const uint8_t* row = view.Row(y);
  const size_t width = static_cast<size_t>(view.width);
  if (view.order == PixelOrder::Rgba) {
    std::memcpy(rgba, row, 4 * width);
    return;
  }
  for (size_t x = 0; x < width; ++x) {
    uint32_t p;
    std::memcpy(&p, row + 4 * x, 4);
    rgba[4 * x + 0] = static_cast<uint8_t>(p >> 16);
    rgba[4 * x + 1] = static_cast<uint8_t>(p >> 8);
    rgba[4 * x + 2] = static_cast<uint8_t>(p);
    rgba[4 * x + 3] = static_cast<uint8_t>(p >> 24);
  }
}

void RowAsArgb(const PixelView& view, int32_t y, uint32_t* argb) {
  const uint8_t* row = view.Row(y);
  const size_t width = static_cast<size_t>(view.width);
  if (view.order == PixelOrder::Argb32) {
    std::memcpy(argb, row, 4 * width);
    return;
  }
  for (size_t x = 0; x < width; ++x) {
    const uint8_t* p = row + 4 * x;
    argb[x] = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
              static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
}

}  // namespace calligo::pictures
