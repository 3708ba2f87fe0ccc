#include "files.h"

#include "atomic_file.h"

namespace calligo::cli {

// Written whole or not at all, as the pictures are.
std::string WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
  return pictures::WriteFileAtomically(path, bytes);
}

}  // namespace calligo::cli
