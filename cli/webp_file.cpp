#include "webp_file.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>

namespace calligo::cli {

std::vector<uint8_t> EncodeWebp(const client::Image& image, int quality, std::string& why) {
  if (image.width <= 0 || image.height <= 0) {
    why = "the picture has no pixels";
    return {};
  }
  if (image.width > kMaxWebpSide || image.height > kMaxWebpSide) {
    why = "WebP holds at most " + std::to_string(kMaxWebpSide) + " pixels per side, the picture is " +
          std::to_string(image.width) + "x" + std::to_string(image.height) + "; write a .png";
    return {};
  }
  WebPConfig config;
  if (!WebPConfigInit(&config)) {
    why = "the WebP library does not match its headers";
    return {};
  }
  if (quality < 0) {
    config.lossless = 1;
    // Keep the colour under transparent pixels as the reply has it, as the PNG does.
    config.exact = 1;
  } else {
    config.quality = static_cast<float>(quality);
  }

  WebPPicture picture;
  WebPPictureInit(&picture);
  picture.use_argb = 1;
  picture.width = image.width;
  picture.height = image.height;
  // The reply's straight 0xAARRGGBB words are the picture's own ARGB layout.
  if (!WebPPictureAlloc(&picture)) {
    why = "out of memory for the WebP picture";
    return {};
  }
  for (int32_t y = 0; y < image.height; ++y) {
    const uint32_t* row = image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width);
    std::copy(row, row + image.width, picture.argb + static_cast<size_t>(y) * static_cast<size_t>(picture.argb_stride));
  }
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  std::vector<uint8_t> bytes;
  if (WebPEncode(&config, &picture)) {
    bytes.assign(writer.mem, writer.mem + writer.size);
  } else {
    why = "cannot make the WebP (error " + std::to_string(static_cast<int>(picture.error_code)) + ")";
  }
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&picture);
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
