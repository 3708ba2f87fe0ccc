#include "golden_image.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace calligo::testing {
namespace {

// Premultiplied channels of a straight ARGB pixel, in 0..1: a, r, g, b.
std::array<double, 4> Premultiplied(uint32_t argb) {
  const double a = (argb >> 24) / 255.0;
  return {a, a * ((argb >> 16) & 0xFF) / 255.0, a * ((argb >> 8) & 0xFF) / 255.0,
          a * (argb & 0xFF) / 255.0};
}

}  // namespace

// Pixels are 0xAARRGGBB words, which in memory on this little-endian
// machine are the bytes B, G, R, A: libpng's BGRA format.
bool WritePng(const std::string& path, const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_BGRA;
  const bool ok = png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(),
                                          image.width * 4, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

std::optional<Image> ReadPng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return std::nullopt;
  png.format = PNG_FORMAT_BGRA;
  Image image{static_cast<int32_t>(png.width), static_cast<int32_t>(png.height), {}};
  image.pixels.resize(static_cast<size_t>(png.width) * png.height);
  if (png_image_finish_read(&png, nullptr, image.pixels.data(), image.width * 4, nullptr) == 0) {
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

Comparison CompareWeighted(const Image& actual, const Image& expected) {
  Comparison result;
  if (actual.width != expected.width || actual.height != expected.height) return result;
  result.sameSize = true;
  const int32_t w = expected.width, h = expected.height;
  std::vector<std::array<double, 4>> ref(expected.pixels.size());
  for (size_t i = 0; i < ref.size(); ++i) ref[i] = Premultiplied(expected.pixels[i]);
  auto at = [&](int32_t x, int32_t y) -> const std::array<double, 4>& {
    return ref[static_cast<size_t>(y) * w + x];
  };
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const auto got = Premultiplied(actual.pixels[static_cast<size_t>(y) * w + x]);
      const auto& want = at(x, y);
      for (int c = 0; c < 4; ++c) {
        double side = 0, diagonal = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int32_t nx = x + dx, ny = y + dy;
            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const double d = std::abs(at(nx, ny)[c] - want[c]);
            if (dx == 0 || dy == 0) {
              side = std::max(side, d);
            } else {
              diagonal = std::max(diagonal, d);
            }
          }
        }
        const double error =
            std::abs(got[c] - want[c]) / (1.0 / 255.0 + std::max(side / 4.0, diagonal / 8.0));
        if (error > result.worstError) {
          result.worstError = error;
          result.worstX = x;
          result.worstY = y;
        }
      }
    }
  }
  return result;
}

}  // namespace calligo::testing
