#include "host/shared_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
      size_(std::exchange(other.size_, 0)) {}

MappedBlock& MappedBlock::operator=(MappedBlock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedBlock::~MappedBlock() { Release(); }

void MappedBlock::Release() {
  if (data_) munmap(data_, size_);
  if (fd_ >= 0) close(fd_);
  data_ = nullptr;
  size_ = 0;
  fd_ = -1;
}

}  // namespace calligo
