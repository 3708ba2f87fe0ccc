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
      reservedBlocks_(std::exchange(other.reservedBlocks_, 0)),
      pages_(std::move(other.pages_)) {}

MappedBlock& MappedBlock::operator=(MappedBlock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    reservedBlocks_ = std::exchange(other.reservedBlocks_, 0);
    pages_ = std::move(other.pages_);
  }
  return *this;
}

MappedBlock::~MappedBlock() { Release(); }

// The reply area's pages are allocated and mapped on a helper thread while
// the picture is painted (ReplyPages); the final pass waits for the
// allocation in Intact, before it writes a byte.
bool MappedBlock::Reserve(size_t bytes) {
  if (data_ == nullptr || bytes > size_) return false;
  if (bytes == 0 || pages_) return true;
  pages_ = std::make_unique<ReplyPages>();
  pages_->Start(fd_, data_, size_, bytes);
  return true;
}

bool MappedBlock::Intact() const {
  if (pages_ && !pages_->Allocated(&reservedBlocks_)) return false;
  struct stat st {};
  if (data_ == nullptr || fstat(fd_, &st) != 0) return false;
  return st.st_size >= 0 && static_cast<size_t>(st.st_size) == size_ &&
         st.st_blocks >= reservedBlocks_;
}

void MappedBlock::Release() {
  pages_.reset();
  if (data_) munmap(data_, size_);
  if (fd_ >= 0) close(fd_);
  data_ = nullptr;
  size_ = 0;
  fd_ = -1;
  reservedBlocks_ = 0;
}

}  // namespace calligo
