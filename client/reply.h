#pragma once
// The host's reply in the block (layout in calligo/block_layout.h): status 1,
// width, height, then width*height straight 0xAARRGGBB pixels, rows top down,
// with the end marker over the pixel with index W*H-3 when W*H >= 3.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace calligo::client {

struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // straight ARGB, row-major

  uint32_t At(int32_t x, int32_t y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// The image when the block holds a complete reply: status 1, positive size,
// 12 + 4*W*H bytes within the block and the end marker in place.
std::optional<Image> DecodeReply(std::span<const uint8_t> block);

// Writes `image` as the host replies: pixels, end marker, size, status word
// last. Nothing when `block` is shorter than 12 + 4*W*H bytes.
void EncodeReply(const Image& image, std::span<uint8_t> block);

}  // namespace calligo::client
