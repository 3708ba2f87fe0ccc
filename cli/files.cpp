#include "files.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace calligo::cli {

std::string WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return std::strerror(errno);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) return "write failed";
  return {};
}

}  // namespace calligo::cli
