#pragma once
// Whole files in and out, for the subcommands.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace calligo::cli {

// Empty on success, otherwise the system's reason.
std::string WriteFile(const std::string& path, std::span<const uint8_t> bytes);

// "text" in double quotes, for messages.
inline std::string Quoted(std::string_view s) {
  std::string quoted;
  quoted.reserve(s.size() + 2);
  quoted.append(1, '"').append(s).append(1, '"');
  return quoted;
}

}  // namespace calligo::cli
