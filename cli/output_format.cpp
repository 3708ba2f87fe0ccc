#include "output_format.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "png_file.h"
#include "webp_file.h"

namespace calligo::cli {
namespace {

std::optional<ImageFormat> FormatNamed(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name.starts_with('.')) name.erase(0, 1);
  if (name == "png") return ImageFormat::Png;
  if (name == "webp") return ImageFormat::Webp;
  return std::nullopt;
}

// A path without extension that names a device, a pipe or a socket (such as
// /dev/stdout or a process substitution): a stream, not a named picture.
bool IsStreamPath(const std::string& path) {
  if (path.starts_with("/dev/")) return true;
  struct stat s {};
  return stat(path.c_str(), &s) == 0 && !S_ISREG(s.st_mode) && !S_ISDIR(s.st_mode);
}

}  // namespace

FormatChoice ChooseFormat(const std::string& output, std::string_view explicitFormat) {
  FormatChoice choice;
  std::optional<ImageFormat> named;
  if (!explicitFormat.empty()) {
    named = FormatNamed(std::string(explicitFormat));
    if (!named) {
      choice.problem = "--format \"" + std::string(explicitFormat) + "\": calligo writes png and webp";
      return choice;
    }
  }
  const std::string extension =
      output == "-" ? std::string() : std::filesystem::path(output).filename().extension().string();
  if (extension.empty()) {
    if (named) {
      choice.format = named;
    } else if (output == "-" || IsStreamPath(output)) {
      choice.format = ImageFormat::Png;
    } else {
      choice.problem = "\"" + output + "\" has no extension to tell the format: name it " +
                       std::string(kImageFormats) + ", or give --format png|webp";
    }
    return choice;
  }
  const std::optional<ImageFormat> byName = FormatNamed(extension);
  if (!byName) {
    choice.problem = "calligo cannot write " + extension + " files; the formats are " + std::string(kImageFormats) +
                     " (-o - writes PNG to standard output)";
  } else if (named && *named != *byName) {
    choice.problem = "--format " + std::string(explicitFormat) + " disagrees with the name \"" + output + "\"";
  } else {
    choice.format = byName;
  }
  return choice;
}

std::vector<uint8_t> EncodeImage(const client::Image& image, ImageFormat format, int quality, std::string& why,
                                 int pngLevel) {
  return format == ImageFormat::Webp ? EncodeWebp(image, quality, why) : EncodePng(image, why, pngLevel);
}

}  // namespace calligo::cli
