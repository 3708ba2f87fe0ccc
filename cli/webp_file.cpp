#include "webp_file.h"

#include <webp/decode.h>

#include <algorithm>

namespace calligo::cli {

std::vector<uint8_t> EncodeWebp(const client::Image& image, int quality, std::string& why) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
    why = "the picture has no pixels";
    return {};
  }
  const pictures::PixelView view{reinterpret_cast<const uint8_t*>(image.pixels.data()), image.width, image.height,
                                 static_cast<size_t>(image.width) * 4, pictures::PixelOrder::Argb32};
  std::vector<uint8_t> bytes;
  if (!pictures::EncodeWebp(view, quality, bytes, why)) bytes.clear();
  return bytes;
}

std::optional<client::Image> DecodeWebp(std::span<const uint8_t> bytes) {
  int width = 0, height = 0;
  uint8_t* rgba = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
  if (rgba == nullptr) return std::nullopt;
  client::Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = static_cast<uint32_t>(rgba[4 * i + 3]) << 24 | static_cast<uint32_t>(rgba[4 * i]) << 16 |
                      static_cast<uint32_t>(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
  }
  WebPFree(rgba);
  return image;
}

}  // namespace calligo::cli
