#include "font_file.h"

#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace calligo::cli {

bool LooksLikeFontFile(std::string_view value) {
  if (value.find('/') != std::string_view::npos) return true;
  std::string lower(value);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* extension : {".ttf", ".otf", ".ttc", ".otc", ".pfb", ".pfa", ".woff", ".woff2"}) {
    if (lower.ends_with(extension)) return true;
  }
  return false;
}

std::optional<FontFile> ReadFontFile(const std::string& path, std::string& why, bool& missing) {
  missing = false;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error || !std::filesystem::exists(absolute, error)) {
    missing = true;
    why = "no such file";
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(absolute, error)) {
    why = "not a regular file";
    return std::nullopt;
  }
  if (absolute.parent_path().string().find(':') != std::string::npos) {
    why = "its folder's path holds a ':', which the list of font folders (CALLIGO_FONT_DIRS) cannot carry";
    return std::nullopt;
  }
  if (!std::ifstream(absolute, std::ios::binary)) {
    why = std::string("cannot open it: ") + std::strerror(errno);
    return std::nullopt;
  }
  // fontconfig reads the names through FreeType, as it does when it scans a
  // font folder; nothing is drawn.
  int faces = 0;
  FcPattern* pattern =
      FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(absolute.c_str()), 0, nullptr, &faces);
  if (pattern == nullptr) {
    why = "not a font file (FreeType cannot read it; calligo takes TrueType, OpenType, Type 1 and WOFF fonts)";
    return std::nullopt;
  }
  FcChar8* family = nullptr;
  std::optional<FontFile> font;
  if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr && *family != 0) {
    font = FontFile{reinterpret_cast<const char*>(family), absolute.parent_path().string()};
  } else {
    why = "the font names no family";
  }
  FcPatternDestroy(pattern);
  return font;
}

void AddFontFolder(const std::string& folder) {
  const char* current = std::getenv("CALLIGO_FONT_DIRS");
  std::string dirs = folder;
  if (current != nullptr && *current != '\0') {
    dirs.push_back(':');
    dirs.append(current);
  }
  setenv("CALLIGO_FONT_DIRS", dirs.c_str(), 1);
}

}  // namespace calligo::cli
