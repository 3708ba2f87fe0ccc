#include "canvas.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace calligo::cli {
namespace {

// Source over destination, both straight alpha, each channel rounded.
uint32_t BlendOver(uint32_t source, uint32_t destination) {
  const uint32_t sa = source >> 24;
  if (sa == 255) return source;
  const uint32_t da = destination >> 24;
  if (sa == 0) return destination;
  if (da == 0) return source;
  const double s = sa / 255.0, d = da / 255.0 * (1.0 - s);
  const double a = s + d;
  uint32_t out = static_cast<uint32_t>(std::lround(a * 255.0)) << 24;
  for (const int shift : {16, 8, 0}) {
    const double sc = (source >> shift & 0xFF), dc = (destination >> shift & 0xFF);
    out |= static_cast<uint32_t>(std::lround((sc * s + dc * d) / a)) << shift;
  }
  return out;
}

}  // namespace

std::optional<Gravity> ParseGravity(std::string_view name) {
  std::string key;
  for (const char c : name) {
    if (c != '-' && c != '_') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (key == "centre") key = "center";
  static constexpr std::string_view kRows[] = {"north", "", "south"};
  static constexpr std::string_view kColumns[] = {"west", "", "east"};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      std::string candidate = std::string(kRows[row]) + std::string(kColumns[column]);
      if (candidate.empty()) candidate = "center";
      if (key == candidate) return Gravity{column, row};
    }
  }
  return std::nullopt;
}

client::Image PlaceOnCanvas(const client::Image& picture, int32_t width, int32_t height, Gravity gravity,
                            uint32_t color) {
  client::Image canvas;
  canvas.width = width;
  canvas.height = height;
  canvas.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), color);
  const int32_t left = (width - picture.width) * gravity.column / 2;
  const int32_t top = (height - picture.height) * gravity.row / 2;
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint32_t* from = picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.width);
    uint32_t* to = canvas.pixels.data() + static_cast<size_t>(top + y) * static_cast<size_t>(width) + left;
    for (int32_t x = 0; x < picture.width; ++x) to[x] = BlendOver(from[x], to[x]);
  }
  return canvas;
}

}  // namespace calligo::cli
