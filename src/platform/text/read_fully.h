#pragma once
// Reading a file's bytes through a descriptor that was opened and checked
// already (the font index, configuration files).

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace calligo::platform::detail {

// Reads into data[0, size) from `fd`, going on after short reads and
// interrupted calls, until `size` bytes, the end of the file or an error.
// Returns how many bytes it read.
inline size_t ReadFully(int fd, char* data, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace calligo::platform::detail
