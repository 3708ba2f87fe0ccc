#pragma once
// The reply's pixels as a PNG: 8-bit RGBA, straight alpha, exactly the
// reply's values (a pixel nothing painted stays 255,255,255,0).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/reply.h"

namespace calligo::cli {

// The PNG file's bytes; empty when it cannot be made, with the reason in `why`.
// `fast` trades about a third more bytes for about half the encoding time
// (the batch renderer, where encoding would otherwise cost more than drawing).
std::vector<uint8_t> EncodePng(const client::Image& image, std::string& why, bool fast = false);

// The PNG as straight 0xAARRGGBB pixels; nullopt when it cannot be read.
std::optional<client::Image> ReadPng(const std::string& path);

}  // namespace calligo::cli
