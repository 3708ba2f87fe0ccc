#pragma once
// The host's reply in the block: status 1 at 0, width at 4, height at 8, then
// width*height straight 0xAARRGGBB pixels from byte 12, rows top down. The
// word at byte offset 4*W*H (the pixel with index W*H-3) is the end marker
// 0xFFFFFFFF when W*H >= 3.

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

}  // namespace calligo::client
