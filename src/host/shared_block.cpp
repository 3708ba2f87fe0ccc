#include "host/shared_block.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace calligo {

std::string SharedObjectName(std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string objectName(1, '/');
  objectName.append(name);
  return objectName;
}

MappedBlock MappedBlock::Open(std::string_view name) {
  MappedBlock block;
  if (name.empty() || name == "/") return block;
  const std::string objectName = SharedObjectName(name);
  block.fd_ = shm_open(objectName.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (block.fd_ < 0) return block;
  // One host per block: a second one would read a request that the first is
  // about to overwrite and paint over its reply.
  if (flock(block.fd_, LOCK_EX | LOCK_NB) != 0) {
    block.Release();
    return block;
  }
  struct stat st {};
  if (fstat(block.fd_, &st) != 0 || st.st_size <= 0) {
    block.Release();
    return block;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, block.fd_, 0);
  if (view == MAP_FAILED) {
    block.Release();
    return block;
  }
  block.data_ = static_cast<uint8_t*>(view);
  block.size_ = size;
  return block;
}

MappedBlock::MappedBlock(MappedBlock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      reservedBlocks_(std::exchange(other.reservedBlocks_, 0)) {}

MappedBlock& MappedBlock::operator=(MappedBlock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    reservedBlocks_ = std::exchange(other.reservedBlocks_, 0);
  }
  return *this;
}

MappedBlock::~MappedBlock() { Release(); }

// The caller usually sizes the block generously and leaves it sparse, so the
// reply area has no memory behind it yet. Writing into a page that the file
// system cannot back raises SIGBUS in the middle of the reply, so the pages
// are allocated first (fallocate, which fails cleanly when the file system is
// full), then mapped in one call: taking one fault per 4 KiB page as the
// reply is written costs about twice as much. Both calls leave the contents
// as they are. Where the kernel lacks either call the pages are allocated as
// the reply is written.
bool MappedBlock::Reserve(size_t bytes) {
  if (data_ == nullptr || bytes > size_) return false;
  if (bytes == 0) return true;
  int result = 0;
  do {
    result = fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
  } while (result != 0 && errno == EINTR);
  if (result != 0 && errno != EOPNOTSUPP && errno != ENOSYS) return false;
#ifdef MADV_POPULATE_WRITE
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize > 0) {
    const size_t page = static_cast<size_t>(pageSize);
    do {
      result = madvise(data_, (bytes + page - 1) / page * page, MADV_POPULATE_WRITE);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EINVAL) return false;
  }
#endif
  struct stat st {};
  if (fstat(fd_, &st) != 0 || static_cast<size_t>(st.st_size) != size_) return false;
  reservedBlocks_ = st.st_blocks;
  return true;
}

bool MappedBlock::Intact() const {
  struct stat st {};
  if (data_ == nullptr || fstat(fd_, &st) != 0) return false;
  return st.st_size >= 0 && static_cast<size_t>(st.st_size) == size_ &&
         st.st_blocks >= reservedBlocks_;
}

void MappedBlock::Release() {
  if (data_) munmap(data_, size_);
  if (fd_ >= 0) close(fd_);
  data_ = nullptr;
  size_ = 0;
  fd_ = -1;
  reservedBlocks_ = 0;
}

}  // namespace calligo
