#pragma once
// The one road from floating point to integers. Every float or double that
// becomes a pixel count, offset or size passes here, so NaN, infinity and
// out-of-range values turn into "no value" instead of undefined behaviour.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace calligo::platform {

// Truncates toward zero; nullopt when v is NaN, infinite or outside int32.
inline std::optional<int32_t> TruncToInt32(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  const double t = std::trunc(v);
  if (t < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
      t > static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<int32_t>(t);
}

// The largest bitmap any step may allocate, in pixels (1 GiB of ARGB).
inline constexpr int64_t kMaxBitmapPixels = int64_t{1} << 28;

inline bool BitmapSizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxBitmapPixels && height <= kMaxBitmapPixels &&
         width * height <= kMaxBitmapPixels;
}

}  // namespace calligo::platform
