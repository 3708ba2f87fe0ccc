#pragma once
// Font files given by their path rather than installed.

#include <optional>
#include <string>

namespace calligo::platform {

// The family name a font file gives its first face, as the font list will
// know it once the file is added (CALLIGO_FONT_FILES). nullopt, with the
// reason in `why`, when it is not a regular file, not a font, or names no
// family. Reads the file once, without blocking on what is not a file.
std::optional<std::string> FontFileFamily(const std::string& path, std::string& why);

}  // namespace calligo::platform
