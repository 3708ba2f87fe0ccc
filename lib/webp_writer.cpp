#include "webp_writer.h"

#include <webp/encode.h>

namespace calligo::pictures {

bool EncodeWebp(const PixelView& picture, int quality, std::vector<uint8_t>& out, std::string& why) {
  out.clear();
  if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0) {
    why = "the picture has no pixels";
    return false;
  }
  if (picture.width > kMaxWebpSide || picture.height > kMaxWebpSide) {
    why = "WebP holds at most " + std::to_string(kMaxWebpSide) + " pixels per side, the picture is " +
          std::to_string(picture.width) + "x" + std::to_string(picture.height) + "; write a .png";
    return false;
  }
  if (quality > 100) {
    why = "the WebP quality " + std::to_string(quality) + " is above 100";
    return false;
  }
  WebPConfig config;
  if (!WebPConfigInit(&config)) {
    why = "the WebP library does not match its headers";
    return false;
  }
  if (quality < 0) {
    config.lossless = 1;
    // Keep the colour under transparent pixels as the picture has it, as the PNG does.
    config.exact = 1;
  } else {
    config.quality = static_cast<float>(quality);
  }

  WebPPicture webp;
  WebPPictureInit(&webp);
  webp.use_argb = 1;
  webp.width = picture.width;
  webp.height = picture.height;
  if (!WebPPictureAlloc(&webp)) {
    why = "out of memory for the WebP picture";
    return false;
  }
  // The encoder's own layout is the native 0xAARRGGBB word.
  for (int32_t y = 0; y < picture.height; ++y) {
    RowAsArgb(picture, y, webp.argb + static_cast<size_t>(y) * static_cast<size_t>(webp.argb_stride));
  }
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  webp.writer = WebPMemoryWrite;
  webp.custom_ptr = &writer;
  bool ok = WebPEncode(&config, &webp) != 0;
  if (ok) {
    out.assign(writer.mem, writer.mem + writer.size);
  } else {
    why = "cannot make the WebP (error " + std::to_string(static_cast<int>(webp.error_code)) + ")";
  }
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&webp);
  return ok;
}

}  // namespace calligo::pictures
