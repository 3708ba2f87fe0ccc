#pragma once
// Input files the command reads whole (--request, --text-file, encode and
// decode, the batch file): read with a bound, so that a folder or an endless
// file (/dev/zero, a pipe that never ends) gives a clear error instead of an
// exception or a process that eats all memory.

#include <cstddef>
#include <optional>
#include <string>

namespace calligo::cli {

// The most any input file may hold: far beyond any request or text.
inline constexpr size_t kMaxInputBytes = size_t{16} << 20;

struct InputFailure {
  int exitCode = 0;     // kExitUsage: a folder or too large; kExitFile: cannot be read
  std::string message;  // the reason, without the path
};

// The whole file at `path` ("-": standard input), at most `limit` bytes;
// nullopt with the failure otherwise.
std::optional<std::string> ReadInputFile(const std::string& path, InputFailure& failure,
                                         size_t limit = kMaxInputBytes);

}  // namespace calligo::cli
