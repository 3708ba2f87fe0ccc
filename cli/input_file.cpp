#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "exit_codes.h"

namespace calligo::cli {
namespace {

std::string Size(size_t bytes) {
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::optional<std::string> Fail(InputFailure& failure, int exitCode, std::string message) {
  failure.exitCode = exitCode;
  failure.message = std::move(message);
  return std::nullopt;
}

std::optional<std::string> TooLarge(InputFailure& failure, size_t limit) {
  return Fail(failure, kExitUsage,
              "it holds more than " + Size(limit) + " (an endless file such as /dev/zero?); an input file is smaller");
}

}  // namespace

std::optional<std::string> ReadInputFile(const std::string& path, InputFailure& failure, size_t limit) {
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(failure, kExitFile, std::strerror(errno));
  struct Closer {
    int fd;
    bool own;
    ~Closer() {
      if (own) close(fd);
    }
  } closer{fd, !standardInput};

  struct stat s {};
  if (fstat(fd, &s) != 0) return Fail(failure, kExitFile, std::strerror(errno));
  if (S_ISDIR(s.st_mode)) return Fail(failure, kExitUsage, "it is a folder, not a file");
  if (S_ISREG(s.st_mode) && static_cast<uint64_t>(s.st_size) > limit) return TooLarge(failure, limit);

  std::string bytes;
  bytes.resize(S_ISREG(s.st_mode) ? static_cast<size_t>(s.st_size) + 1 : 64 * 1024);
  size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got > limit) return TooLarge(failure, limit);
      bytes.resize(std::min(limit + 1, bytes.size() * 2));
    }
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return Fail(failure, errno == EISDIR ? kExitUsage : kExitFile,
                  errno == EISDIR ? "it is a folder, not a file" : std::strerror(errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (got > limit) return TooLarge(failure, limit);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace calligo::cli
