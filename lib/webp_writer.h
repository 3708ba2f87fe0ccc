#pragma once
// WebP files: lossless by default, keeping every pixel's exact values (those
// under full transparency too); lossy at a quality 0 ... 100 when asked,
// alpha included.

#include <cstdint>
#include <string>
#include <vector>

#include "pixel_view.h"

namespace calligo::pictures {

// WebP holds at most this many pixels per side.
inline constexpr int32_t kMaxWebpSide = 16383;

// The file's bytes into `out`; false with the reason in `why`. `quality` < 0:
// lossless; otherwise 0 ... 100.
bool EncodeWebp(const PixelView& picture, int quality, std::vector<uint8_t>& out, std::string& why);

}  // namespace calligo::pictures
