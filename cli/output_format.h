#pragma once
// Which picture format `-o` writes: told by the file name's extension (.png,
// .webp), by --format for a name without one, PNG for standard output (-o -)
// and for devices such as /dev/stdout. Any other extension is refused, so no
// file ever holds data of another format than its name says.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/reply.h"
#include "png_writer.h"

namespace calligo::cli {

enum class ImageFormat { Png, Webp };

// For messages and help texts.
inline constexpr std::string_view kImageFormats = ".png, .webp";

struct FormatChoice {
  std::optional<ImageFormat> format;  // nullopt: refused, `problem` says why
  std::string problem;
};

// `explicitFormat`: the --format value, empty when not given.
FormatChoice ChooseFormat(const std::string& output, std::string_view explicitFormat);

// The file's bytes; empty when they cannot be made, with the reason in `why`.
// `quality` < 0: lossless (WebP; PNG always is). `pngLevel`: the PNG's
// compression, 0 ... 12 (png_writer.h).
std::vector<uint8_t> EncodeImage(const client::Image& image, ImageFormat format, int quality, std::string& why,
                                 int pngLevel = pictures::kPngDefaultLevel);

}  // namespace calligo::cli
