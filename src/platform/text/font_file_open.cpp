#include "platform/text/font_file_open.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace calligo::platform::detail {
namespace {

// No font comes near this (the largest CJK collections are tens of MiB); a
// larger file is not mapped at all.
constexpr off_t kMaxFontBytes = off_t{1} << 30;

struct Mapping {
  void* data;
  size_t size;
};

void Unmap(void* user) {
  auto* m = static_cast<Mapping*>(user);
  munmap(m->data, m->size);
  delete m;
}

// The path with every link resolved, so that the final open can refuse to
// follow one: a link that appears there after this is not followed.
std::string Resolved(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

}  // namespace

HbBlobPtr MapFontFile(const std::string& path) {
  const std::string real = Resolved(path);
  if (real.empty()) return {};
  // O_NONBLOCK: a FIFO or a device put there after the resolving opens at
  // once (and is then refused) instead of waiting for a writer.
  int fd;
  do {
    fd = open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {};
  struct stat st{};
  void* data = MAP_FAILED;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxFontBytes) {
    data = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  close(fd);
  if (data == MAP_FAILED) return {};
  auto* mapping = new Mapping{data, static_cast<size_t>(st.st_size)};
  HbBlobPtr blob(hb_blob_create_or_fail(static_cast<const char*>(data),
                                        static_cast<unsigned>(mapping->size),
                                        HB_MEMORY_MODE_READONLY_MAY_MAKE_WRITABLE, mapping, Unmap));
  return blob;  // on failure HarfBuzz has already unmapped it
}

}  // namespace calligo::platform::detail
