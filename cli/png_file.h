#pragma once
// The reply's pixels as a PNG file: 8-bit RGBA, straight alpha, exactly the
// reply's values (a pixel nothing painted stays 255,255,255,0).

#include <optional>
#include <string>

#include "client/reply.h"

namespace calligo::cli {

// Empty on success, otherwise what went wrong (with the system's reason).
// `fast` trades about a third more bytes for about half the encoding time
// (the batch renderer, where encoding would otherwise cost more than drawing).
std::string WritePng(const std::string& path, const client::Image& image, bool fast = false);

// The PNG as straight 0xAARRGGBB pixels; nullopt when it cannot be read.
std::optional<client::Image> ReadPng(const std::string& path);

}  // namespace calligo::cli
