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
#include "webp_writer.h"

namespace calligo::cli {

using pictures::kMaxWebpSide;

// The file's bytes; empty when it cannot be made, with the reason in `why`.
// `quality` < 0: lossless.
std::vector<uint8_t> EncodeWebp(const client::Image& image, int quality, std::string& why);

// The WebP as straight 0xAARRGGBB pixels; nullopt when it cannot be read.
std::optional<client::Image> DecodeWebp(std::span<const uint8_t> bytes);

}  // namespace calligo::cli
