#include "host/reply_pages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

namespace calligo {
namespace {

// The pages are mapped and read in steps of this size, so that the helper
// stops soon when the final pass begins.
constexpr size_t kStep = size_t{256} << 10;
// Smaller reply areas are made ready on the caller: their few pages cost
// less than starting a thread.
constexpr size_t kHelperFrom = size_t{1} << 20;

}  // namespace

ReplyPages::~ReplyPages() {
  stop_ = true;
  if (helper_.joinable()) helper_.join();
}

void ReplyPages::Start(int fd, uint8_t* data, size_t size, size_t bytes) {
  fd_ = fd;
  data_ = data;
  size_ = size;
  bytes_ = bytes;
  if (bytes < kHelperFrom) {
    Allocate();
    Touch();
    return;
  }
  try {
    helper_ = std::thread([this] {
      Allocate();
      Touch();
    });
  } catch (const std::exception&) {
    Allocate();
  }
}

void ReplyPages::Allocate() {
  int result = 0;
  do {
    result = fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes_));
  } while (result != 0 && errno == EINTR);
  struct stat st {};
  const bool ok = (result == 0 || errno == EOPNOTSUPP || errno == ENOSYS) &&
                  fstat(fd_, &st) == 0 && static_cast<size_t>(st.st_size) == size_;
  if (ok) blocks_ = st.st_blocks;
  state_ = ok ? 1 : 2;
  state_.notify_all();
}

void ReplyPages::Touch() {
  if (state_ != 1) return;
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return;
  const size_t page = static_cast<size_t>(pageSize);
  const size_t end = (bytes_ + page - 1) / page * page;
#ifdef MADV_POPULATE_WRITE
  bool populate = true;
#endif
  for (size_t at = 0; at < end && !stop_.load(std::memory_order_relaxed); at += kStep) {
    const size_t length = std::min(kStep, end - at);
#ifdef MADV_POPULATE_WRITE
    if (populate) {
      int result = 0;
      do {
        result = madvise(data_ + at, length, MADV_POPULATE_WRITE);
      } while (result != 0 && errno == EINTR);
      // The kernel lacks the call: the reads below fault the pages in.
      populate = result == 0;
    }
#endif
    // The final pass may be writing these bytes already: the reads are
    // atomic, and their values are not used.
    for (size_t p = at; p < at + length && p < bytes_; p += page) {
      (void)__atomic_load_n(data_ + p, __ATOMIC_RELAXED);
    }
  }
}

bool ReplyPages::Allocated(blkcnt_t* blocks) {
  state_.wait(0);
  // The helper touches nothing once the pixels go in: a page of a block
  // shrunk under the host, read after the pass wrote it, would come back as
  // a page of zeros that the block's size and blocks cannot tell apart.
  stop_ = true;
  if (helper_.joinable()) helper_.join();
  if (state_ != 1) return false;
  if (blocks != nullptr) *blocks = blocks_;
  return true;
}

}  // namespace calligo
