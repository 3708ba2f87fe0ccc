// Shared blocks for timing calligo-host on its own: the block is made by this
// program, stays in /dev/shm after it exits, and the host is then started on
// it directly (by hyperfine). The host overwrites the request with its reply,
// so the block is made afresh before every timed run; a fresh object also
// means the host touches new pages, as it does for a real caller.
//
//   make_block NAME REQUEST_FILE [MAX_PIXELS]
//       (re)creates the object NAME holding status 0, the request length and
//       the request stream read from REQUEST_FILE (as `calligo render
//       --dump-request` writes it). The object is sized for a reply of up to
//       MAX_PIXELS pixels, by default what the caller library allows; it is
//       sparse, so only the pages written cost memory.
//   make_block --check NAME
//       prints "WIDTH HEIGHT" of the reply in NAME; exits 1 when NAME holds no
//       complete reply.
//   make_block --remove NAME
//       removes the object NAME (no error when there is none).

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "client/render.h"
#include "client/reply.h"

namespace {

std::string ObjectName(std::string_view name) {
  std::string object;
  if (!name.starts_with('/')) object.push_back('/');
  object.append(name);
  return object;
}

int Usage() {
  std::fprintf(stderr,
               "usage: make_block NAME REQUEST_FILE [MAX_PIXELS]\n"
               "       make_block --check NAME\n"
               "       make_block --remove NAME\n");
  return 2;
}

void PutWord(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

int Create(const std::string& name, const char* requestFile, int64_t maxPixels) {
  std::ifstream in(requestFile, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "make_block: cannot read %s\n", requestFile);
    return 1;
  }
  const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
  if (stream.size() > UINT32_MAX - 8 || maxPixels < 0 || maxPixels > (int64_t{1} << 36)) {
    std::fprintf(stderr, "make_block: request or reply too large\n");
    return 1;
  }
  const size_t size =
      std::max<size_t>(8 + stream.size(), 12 + 4 * static_cast<size_t>(maxPixels));

  shm_unlink(name.c_str());
  const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror("make_block: shm_open");
    return 1;
  }
  int status = 1;
  if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
    // Only the head is mapped and written: the rest stays untouched.
    const size_t head = 8 + stream.size();
    void* view = mmap(nullptr, head, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view != MAP_FAILED) {
      auto* bytes = static_cast<uint8_t*>(view);
      PutWord(bytes, 0);
      PutWord(bytes + 4, static_cast<uint32_t>(stream.size()));
      if (!stream.empty()) std::memcpy(bytes + 8, stream.data(), stream.size());
      munmap(view, head);
      status = 0;
    }
  }
  close(fd);
  if (status != 0) {
    std::perror("make_block");
    shm_unlink(name.c_str());
  }
  return status;
}

int Check(const std::string& name) {
  const int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0) {
    std::fprintf(stderr, "make_block: no block %s\n", name.c_str());
    if (fd >= 0) close(fd);
    return 1;
  }
  const auto size = static_cast<size_t>(st.st_size);
  void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (view == MAP_FAILED) return 1;
  const auto reply =
      calligo::client::DecodeReply({static_cast<const uint8_t*>(view), size});
  munmap(view, size);
  if (!reply) {
    std::fprintf(stderr, "make_block: %s holds no complete reply\n", name.c_str());
    return 1;
  }
  std::printf("%d %d\n", reply->width, reply->height);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string_view first = argv[1];
  if (first == "--check") return argc == 3 ? Check(ObjectName(argv[2])) : Usage();
  if (first == "--remove") {
    if (argc != 3) return Usage();
    shm_unlink(ObjectName(argv[2]).c_str());
    return 0;
  }
  if (argc > 4) return Usage();
  int64_t maxPixels = calligo::client::HostOptions{}.maxReplyPixels;
  if (argc == 4) {
    char* end = nullptr;
    maxPixels = std::strtoll(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0') return Usage();
  }
  return Create(ObjectName(first), argv[2], maxPixels);
}
