#pragma once
// `--font FILE`: a font given by its file. The file joins CALLIGO_FONT_FILES
// (for the host and this process) and the request names the family read
// from the file itself, through the library.

#include <optional>
#include <string>
#include <string_view>

namespace calligo::cli {

// True when `value` is meant as a file rather than a family name: it holds a
// '/' or ends in a font file extension (.ttf, .otf, .ttc, .otc, .pfb, .pfa,
// .woff, .woff2).
bool LooksLikeFontFile(std::string_view value);

struct FontFile {
  std::string family;  // the first family name the file gives (UTF-8)
  std::string path;    // absolute
};

// Reads the family name of the first face in `path` without rendering
// anything. nullopt, with the reason in `why`, when the file cannot be read
// or is no font; `missing` tells a file that does not exist.
std::optional<FontFile> ReadFontFile(const std::string& path, std::string& why, bool& missing);

// Puts `file` first in CALLIGO_FONT_FILES for the host and this process.
void AddFontFile(const std::string& file);

}  // namespace calligo::cli
