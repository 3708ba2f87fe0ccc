// The C API's picture files: calligo_image_encode and calligo_image_save, over
// the same PNG and WebP writers and atomic file writing the command uses.

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "calligo/calligo.h"
#include "last_error.h"
#include "pixel_view.h"
#include "png_writer.h"
#include "webp_writer.h"

namespace {

using namespace calligo::pictures;

using calligo::capi::Fail;
using calligo::capi::Guarded;

// The image as the writers take it, or why it cannot be one.
bool ViewOf(const calligo_image* image, PixelView& view, std::string& why) {
  if (image == nullptr) {
    why = "the image is NULL";
    return false;
  }
  if (image->pixels == nullptr || image->width <= 0 || image->height <= 0) {
    why = "the image has no pixels";
    return false;
  }
  if (image->stride / 4 < static_cast<size_t>(image->width)) {
    why = "the image's stride is less than 4 * width";
    return false;
  }
  if (image->format != CALLIGO_PIXELS_ARGB32 && image->format != CALLIGO_PIXELS_RGBA) {
    why = "the image has an unknown pixel format";
    return false;
  }
  view.pixels = image->pixels;
  view.width = image->width;
  view.height = image->height;
  view.stride = image->stride;
  view.order = image->format == CALLIGO_PIXELS_RGBA ? PixelOrder::Rgba : PixelOrder::Argb32;
  return true;
}

calligo_status Encode(const calligo_image* image, calligo_file_format format, int level,
                      std::vector<uint8_t>& bytes) {
  PixelView view;
  std::string why;
  if (!ViewOf(image, view, why)) return Fail(CALLIGO_ERROR_INVALID_ARGUMENT, why);
  bool ok = false;
  if (format == CALLIGO_FILE_PNG) {
    if (level < CALLIGO_LEVEL_DEFAULT || level > kPngMaxLevel) {
      return Fail(CALLIGO_ERROR_INVALID_ARGUMENT,
                  "PNG level " + std::to_string(level) + " is outside -1 (default) ... 12");
    }
    PngWriter writer;
    ok = writer.Encode(view, level < 0 ? kPngDefaultLevel : level, bytes, why);
  } else if (format == CALLIGO_FILE_WEBP) {
    if (level < CALLIGO_LEVEL_DEFAULT || level > 100) {
      return Fail(CALLIGO_ERROR_INVALID_ARGUMENT,
                  "WebP quality " + std::to_string(level) + " is outside -1 (lossless) ... 100");
    }
    ok = EncodeWebp(view, level, bytes, why);
  } else {
    return Fail(CALLIGO_ERROR_INVALID_ARGUMENT, "unknown file format (CALLIGO_FILE_PNG or CALLIGO_FILE_WEBP)");
  }
  if (!ok) return Fail(why.starts_with("out of memory") ? CALLIGO_ERROR_OUT_OF_MEMORY : CALLIGO_ERROR_INVALID_ARGUMENT, why);
  return CALLIGO_OK;
}

}  // namespace

extern "C" {

calligo_status calligo_image_encode(const calligo_image* image, calligo_file_format format, int level,
                                    uint8_t** bytes, size_t* size) {
  return Guarded([&] {
    if (bytes == nullptr || size == nullptr) {
      return Fail(CALLIGO_ERROR_INVALID_ARGUMENT, "the place for the bytes or their size is NULL");
    }
    std::vector<uint8_t> encoded;
    if (const calligo_status s = Encode(image, format, level, encoded); s != CALLIGO_OK) return s;
    auto* out = static_cast<uint8_t*>(std::malloc(encoded.size()));
    if (out == nullptr) return Fail(CALLIGO_ERROR_OUT_OF_MEMORY, "out of memory");
    std::memcpy(out, encoded.data(), encoded.size());
    *bytes = out;
    *size = encoded.size();
    return CALLIGO_OK;
  });
}

calligo_status calligo_image_save(const calligo_image* image, const char* path, calligo_file_format format,
                                  int level) {
  return Guarded([&] {
    if (path == nullptr || *path == '\0') return Fail(CALLIGO_ERROR_INVALID_ARGUMENT, "the path is NULL or empty");
    std::vector<uint8_t> encoded;
    if (const calligo_status s = Encode(image, format, level, encoded); s != CALLIGO_OK) return s;
    if (const std::string why = WriteFileAtomically(path, encoded); !why.empty()) {
      return Fail(CALLIGO_ERROR_FILE, std::string("cannot write \"") + path + "\": " + why);
    }
    return CALLIGO_OK;
  });
}

}  // extern "C"
