#include "client/reply.h"

#include <cstring>

#include "calligo/block_layout.h"

namespace calligo::client {

std::optional<Image> DecodeReply(std::span<const uint8_t> block) {
  using namespace block;
  if (block.size() < kPixelsOffset) return std::nullopt;
  uint32_t status = 0;
  int32_t width = 0, height = 0;
  std::memcpy(&status, block.data() + kStatusOffset, 4);
  std::memcpy(&width, block.data() + kWidthOffset, 4);
  std::memcpy(&height, block.data() + kHeightOffset, 4);
  if (status != kStatusReplied || width <= 0 || height <= 0) return std::nullopt;
  const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (count > (block.size() - kPixelsOffset) / 4) return std::nullopt;
  if (HasEndMarker(count)) {
    uint32_t marker = 0;
    std::memcpy(&marker, block.data() + EndMarkerOffset(count), 4);
    if (marker != kEndMarker) return std::nullopt;
  }
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(count);
  std::memcpy(image.pixels.data(), block.data() + kPixelsOffset, count * 4);
  return image;
}

void EncodeReply(const Image& image, std::span<uint8_t> block) {
  using namespace block;
  const uint64_t count = image.pixels.size();
  if (block.size() < ReplyBytes(count)) return;
  std::memcpy(block.data() + kPixelsOffset, image.pixels.data(), count * 4);
  const auto put = [&](uint64_t offset, uint32_t value) { std::memcpy(block.data() + offset, &value, 4); };
  if (HasEndMarker(count)) put(EndMarkerOffset(count), kEndMarker);
  put(kWidthOffset, static_cast<uint32_t>(image.width));
  put(kHeightOffset, static_cast<uint32_t>(image.height));
  put(kStatusOffset, kStatusReplied);
}

}  // namespace calligo::client
