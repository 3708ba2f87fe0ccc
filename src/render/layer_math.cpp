#include "render/layer_math.h"

#include <cmath>

#include "platform/checked.h"

namespace calligo::render {

float LayerLength(int32_t width, int32_t fontSize) {
  const int64_t product = int64_t{width} * int64_t{fontSize};
  return static_cast<float>(product) / 300.0f;
}

std::optional<PixelOffset> ShadowOffset(int32_t width, int32_t fontSize, int32_t angleDegrees) {
  constexpr double kRadiansPerDegree = 0.017453292519943295;
  const double distance = LayerLength(width, fontSize);
  const double angle = angleDegrees * kRadiansPerDegree;
  const auto dx = platform::TruncToInt32(std::cos(angle) * distance);
  const auto dy = platform::TruncToInt32(std::sin(angle) * distance);
  if (!dx || !dy) return std::nullopt;
  return PixelOffset{*dx, *dy};
}

std::optional<PixelSize> ReducedSize(int32_t width, int32_t height, float radius) {
  const float w = static_cast<float>(width) / radius;
  const float h = static_cast<float>(height) / radius;
  const auto tw = platform::TruncToInt32(w);
  const auto th = platform::TruncToInt32(h);
  if (!tw || !th || !platform::BitmapSizeAllowed(*tw, *th)) return std::nullopt;
  return PixelSize{*tw, *th};
}

}  // namespace calligo::render
