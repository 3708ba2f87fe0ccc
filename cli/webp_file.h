#pragma once
// The picture as WebP: lossless by default, keeping every pixel's exact
// values (those under full transparency too); lossy at a quality 0...100
// when asked, alpha included.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/reply.h"

namespace calligo::cli {

// WebP holds at most this many pixels per side.
inline constexpr int32_t kMaxWebpSide = 16383;

// The file's bytes; empty when it cannot be made, with the reason in `why`.
// `quality` < 0: lossless.
std::vector<uint8_t> EncodeWebp(const client::Image& image, int quality, std::string& why);

// The WebP as straight 0xAARRGGBB pixels; nullopt when it cannot be read.
std::optional<client::Image> DecodeWebp(std::span<const uint8_t> bytes);

}  // namespace calligo::cli
