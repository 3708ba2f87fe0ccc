#include "client/reply.h"

#include <cstring>

namespace calligo::client {

std::optional<Image> DecodeReply(std::span<const uint8_t> block) {
  if (block.size() < 12) return std::nullopt;
  uint32_t status = 0;
  int32_t width = 0, height = 0;
  std::memcpy(&status, block.data(), 4);
  std::memcpy(&width, block.data() + 4, 4);
  std::memcpy(&height, block.data() + 8, 4);
  if (status != 1 || width <= 0 || height <= 0) return std::nullopt;
  const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (count > (block.size() - 12) / 4) return std::nullopt;
  if (count >= 3) {
    uint32_t marker = 0;
    std::memcpy(&marker, block.data() + 4 * count, 4);
    if (marker != 0xFFFFFFFFu) return std::nullopt;
  }
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(count);
  std::memcpy(image.pixels.data(), block.data() + 12, count * 4);
  return image;
}

}  // namespace calligo::client
