#include "font_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "calligo/calligo.h"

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
  struct stat st{};
  if (error || stat(absolute.c_str(), &st) != 0) {
    missing = error || errno == ENOENT || errno == ENOTDIR;
    why = missing ? "no such file" : std::strerror(errno);
    return std::nullopt;
  }
  if (absolute.string().find(':') != std::string::npos) {
    why = "its path holds a ':', which the list of font files (CALLIGO_FONT_FILES) cannot carry";
    return std::nullopt;
  }
  // The library opens the file once, refuses anything but a regular file,
  // and reads the names as the font list will know them; nothing is drawn.
  char* family = nullptr;
  if (calligo_font_file_family(absolute.c_str(), &family) != CALLIGO_OK) {
    const std::string message = calligo_last_error();
    const size_t colon = message.find("\": ");
    why = colon == std::string::npos ? message : message.substr(colon + 3);
    return std::nullopt;
  }
  FontFile font{family, absolute.string()};
  calligo_free(family);
  return font;
}

void AddFontFile(const std::string& file) {
  const char* current = std::getenv("CALLIGO_FONT_FILES");
  std::string files = file;
  if (current != nullptr && *current != '\0') {
    files.push_back(':');
    files.append(current);
  }
  setenv("CALLIGO_FONT_FILES", files.c_str(), 1);
}

}  // namespace calligo::cli
