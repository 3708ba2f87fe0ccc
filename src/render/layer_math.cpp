#include "render/layer_math.h"

#include <algorithm>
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
  // A radius below 1 enlarges the layer; its cost grows with 1 / radius^2
  // while the picture, stretched back onto the target, hardly changes.
  if (int64_t{*tw} * *th > kMaxReducedGrowth * (int64_t{width} * height)) return std::nullopt;
  return PixelSize{*tw, *th};
}

int32_t BlurReach(float radius) {
  if (!(radius > 0.0f)) return 0;
  // Radii above 255 are refused by the effect; the clamp keeps the sum small.
  return static_cast<int32_t>(std::ceil(2.0 * std::min(radius, 1024.0f))) + 4;
}

std::optional<PixelRect> ShadowWindow(const platform::RectF& pathBounds, int32_t canvasWidth,
                                      int32_t canvasHeight, PixelOffset offset, float blurRadius) {
  const double reach = BlurReach(blurRadius);
  // One axis at a time, in doubles: path bounds may lie far outside the canvas.
  auto span = [reach](double low, double high, int32_t size, int32_t shift, int32_t* start,
                      int32_t* length) {
    if (!std::isfinite(low) || !std::isfinite(high)) return false;
    double from = std::floor(low) - 1.0 - reach;
    double to = std::ceil(high) + 1.0 + reach;
    from = std::max({from, 0.0, -static_cast<double>(shift) - reach});
    to = std::min({to, static_cast<double>(size), static_cast<double>(size) - shift + reach});
    if (!(to > from)) return false;
    // Of the widened window, some column must really land on the canvas.
    if (!(std::min(to, static_cast<double>(size) - shift) >
          std::max(from, -static_cast<double>(shift)))) {
      return false;
    }
    *start = static_cast<int32_t>(from);
    *length = static_cast<int32_t>(to - from);
    return true;
  };
  PixelRect window;
  if (!span(pathBounds.x, pathBounds.Right(), canvasWidth, offset.dx, &window.x, &window.width) ||
      !span(pathBounds.y, pathBounds.Bottom(), canvasHeight, offset.dy, &window.y,
            &window.height)) {
    return std::nullopt;
  }
  return window;
}

}  // namespace calligo::render
