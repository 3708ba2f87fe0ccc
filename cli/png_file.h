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
std::vector<uint8_t> EncodePng(const client::Image& image, std::string& why);

// The PNG as straight 0xAARRGGBB pixels; nullopt when it cannot be read.
std::optional<client::Image> ReadPng(const std::string& path);

}  // namespace calligo::cli
