#pragma once
// A read-only view of a picture's pixels, as the encoders take them: the
// command's straight 0xAARRGGBB words or a calligo_image in either of its
// orders. Alpha is straight (not premultiplied).

#include <cstddef>
#include <cstdint>

namespace calligo::pictures {

enum class PixelOrder {
  Argb32,  // one native-endian 32-bit word 0xAARRGGBB per pixel
  Rgba,    // four bytes per pixel: red, green, blue, alpha
};

struct PixelView {
  const uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t stride = 0;  // bytes from one row to the next
  PixelOrder order = PixelOrder::Argb32;

  const uint8_t* Row(int32_t y) const { return pixels + static_cast<size_t>(y) * stride; }
};

// Row `y` as bytes red, green, blue, alpha into `rgba` (4 * width bytes).
void RowAsRgba(const PixelView& view, int32_t y, uint8_t* rgba);

// Row `y` as native 0xAARRGGBB words into `argb` (width words).
void RowAsArgb(const PixelView& view, int32_t y, uint32_t* argb);

}  // namespace calligo::pictures
