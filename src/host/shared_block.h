#pragma once
// The caller's shared block as the host sees it: a POSIX shared-memory object
// opened by name for reading and writing, locked against a second host, and
// mapped whole. The size comes from fstat, so nothing is ever written beyond
// the mapping.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/reply_pages.h"
#include "host/request_run.h"

namespace calligo {

class MappedBlock : public ReplyBlock {
 public:
  MappedBlock() = default;  // empty: nothing open
  // Opens, locks and maps the object named `name` (leading '/' optional).
  // Empty when the name is empty, names no object, another process holds the
  // block's lock (a second host on the same block), or the object cannot be
  // mapped. The lock is an exclusive advisory lock (flock) taken without
  // waiting and held until the block is released.
  static MappedBlock Open(std::string_view name);

  MappedBlock(MappedBlock&& other) noexcept;
  MappedBlock& operator=(MappedBlock&& other) noexcept;
  MappedBlock(const MappedBlock&) = delete;
  MappedBlock& operator=(const MappedBlock&) = delete;
  // Unmaps the view, then closes the handle, which releases the lock.
  ~MappedBlock() override;

  bool IsOpen() const { return data_ != nullptr; }
  std::span<uint8_t> Bytes() const override { return {data_, size_}; }

  // Starts allocating memory behind the first `bytes` bytes of the object,
  // so that writing them cannot fault for want of room in the shared-memory
  // file system, and mapping those pages into the view, on a helper thread
  // while the picture is painted (ReplyPages). False when the bytes lie
  // beyond the object; a file system that cannot hold them makes Intact
  // false before the reply is written. The contents stay as they are.
  bool Reserve(size_t bytes) override;
  // True while the object has the size it had when opened and has lost none
  // of the memory reserved for the reply (waiting for the reservation): a caller that shrank the object,
  // even if it grew it back, dropped pages the reply may already have written.
  bool Intact() const override;

 private:
  void Release();

  int fd_ = -1;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  // 512-byte blocks allocated to the object once the reply area is reserved.
  mutable blkcnt_t reservedBlocks_ = 0;
  std::unique_ptr<ReplyPages> pages_;  // the reply area being made ready
};

// The object name for shm_open: a leading '/' is added when missing.
std::string SharedObjectName(std::string_view name);

}  // namespace calligo
