#include "png_file.h"

#include <png.h>

#include <algorithm>
#include <vector>

namespace calligo::cli {

std::vector<uint8_t> EncodePng(const client::Image& image, std::string& why, int level) {
  const pictures::PixelView view{reinterpret_cast<const uint8_t*>(image.pixels.data()), image.width, image.height,
                                 static_cast<size_t>(image.width) * 4, pictures::PixelOrder::Argb32};
  if (image.pixels.size() != static_cast<size_t>(std::max(0, image.width)) * static_cast<size_t>(std::max(0, image.height))) {
    why = "the picture has no pixels";
    return {};
  }
  pictures::PngWriter writer;
  std::vector<uint8_t> bytes;
  if (!writer.Encode(view, level, bytes, why)) bytes.clear();
  return bytes;
}

std::optional<client::Image> ReadPng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return std::nullopt;
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return std::nullopt;
  }
  client::Image image;
  image.width = static_cast<int32_t>(png.width);
  image.height = static_cast<int32_t>(png.height);
  image.pixels.resize(static_cast<size_t>(png.width) * png.height);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = static_cast<uint32_t>(rgba[4 * i + 3]) << 24 | static_cast<uint32_t>(rgba[4 * i]) << 16 |
                      static_cast<uint32_t>(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
  }
  return image;
}

}  // namespace calligo::cli
