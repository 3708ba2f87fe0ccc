#pragma once
// The memory behind a reply area, made ready while the picture is painted.
//
// A caller usually leaves its block sparse, so the reply area has no memory
// behind it yet, and the first write to a fresh page of shared memory costs
// far more than writing its bytes: the page is allocated, cleared and
// mapped, and on a virtual machine the first access to the mapping may trap
// to the hypervisor as well. A helper thread therefore takes all of that
// while the layers are painted: it allocates the pages (fallocate, which
// fails cleanly when the file system is full, where a write would raise
// SIGBUS), maps them for writing (MADV_POPULATE_WRITE), and reads one byte of
// each, in steps from the front of the area. The final pass waits for the
// allocation and stops the helper before it writes the pixels, taking the
// faults of the pages the helper has not reached itself; the helper touches
// nothing the pass has written, which a block shrunk under the host could
// have lost. Nothing the helper does changes the contents. A small area, or
// one where no thread can be started, is made ready on the caller; where the
// kernel lacks a call, the pages are allocated as the reply is written.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace calligo {

class ReplyPages {
 public:
  ReplyPages() = default;
  ReplyPages(const ReplyPages&) = delete;
  ReplyPages& operator=(const ReplyPages&) = delete;
  ~ReplyPages();

  // Starts making the first `bytes` bytes of the shared-memory object `fd`
  // (of `size` bytes, mapped whole at `data`) ready. One start per object.
  void Start(int fd, uint8_t* data, size_t size, size_t bytes);
  // Waits for the allocation and stops the helper. False when the object could not back the
  // pages or no longer has its size; otherwise `blocks` gets the 512-byte
  // blocks allocated to it then.
  bool Allocated(blkcnt_t* blocks);

 private:
  void Allocate();
  void Touch();

  int fd_ = -1;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t bytes_ = 0;
  std::thread helper_;
  std::atomic<bool> stop_{false};
  // 0 while allocating, then 1 (allocated) or 2 (failed); blocks_ is
  // written before it changes.
  std::atomic<int> state_{0};
  blkcnt_t blocks_ = 0;
};

}  // namespace calligo
