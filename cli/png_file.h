#pragma once
// The reply's pixels as a PNG: 8-bit RGBA, straight alpha, exactly the
// reply's values (a pixel nothing painted stays 255,255,255,0).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/reply.h"
#include "png_writer.h"

namespace calligo::cli {

// The PNG file's bytes; empty when it cannot be made, with the reason in `why`.
// `level`: 0 ... 12 (png_writer.h); the default makes small files, level 1
// is the fastest (pictures streamed or made in bulk).
std::vector<uint8_t> EncodePng(const client::Image& image, std::string& why,
                               int level = pictures::kPngDefaultLevel);

// The PNG as straight 0xAARRGGBB pixels; nullopt when it cannot be read.
std::optional<client::Image> ReadPng(const std::string& path);

}  // namespace calligo::cli
