#include "client/shared_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "calligo/block_layout.h"

namespace calligo::client {
namespace {

std::string FreshName() {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t salt = std::random_device{}();
  return "/calligo-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(salt & 0xFFFFFF);
}

}  // namespace

std::optional<SharedBlock> SharedBlock::Create(size_t size) {
  if (size == 0 || size > static_cast<size_t>(INT64_MAX)) return std::nullopt;
  SharedBlock block;
  for (int attempt = 0; attempt < 8 && block.fd_ < 0; ++attempt) {
    block.name_ = FreshName();
    block.fd_ = shm_open(block.name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (block.fd_ < 0 && errno != EEXIST) return std::nullopt;
  }
  if (block.fd_ < 0) return std::nullopt;
  if (ftruncate(block.fd_, static_cast<off_t>(size)) != 0) return std::nullopt;
  void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, block.fd_, 0);
  if (view == MAP_FAILED) return std::nullopt;
  block.data_ = static_cast<uint8_t*>(view);
  block.size_ = size;
  return block;
}

SharedBlock::SharedBlock(SharedBlock&& other) noexcept
    : name_(std::move(other.name_)),
      fd_(std::exchange(other.fd_, -1)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {
  other.name_.clear();
}

SharedBlock& SharedBlock::operator=(SharedBlock&& other) noexcept {
  if (this != &other) {
    Release();
    name_ = std::move(other.name_);
    other.name_.clear();
    fd_ = std::exchange(other.fd_, -1);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SharedBlock::~SharedBlock() { Release(); }

void SharedBlock::Release() {
  if (data_) munmap(data_, size_);
  if (fd_ >= 0) {
    close(fd_);
    shm_unlink(name_.c_str());
  }
  data_ = nullptr;
  size_ = 0;
  fd_ = -1;
}

uint32_t SharedBlock::Word(size_t offset) const {
  uint32_t v = 0;
  if (offset <= size_ && size_ - offset >= 4) std::memcpy(&v, data_ + offset, 4);
  return v;
}

void SharedBlock::SetWord(size_t offset, uint32_t value) {
  if (offset <= size_ && size_ - offset >= 4) std::memcpy(data_ + offset, &value, 4);
}

bool SharedBlock::WriteRequest(std::span<const uint8_t> stream, uint32_t status) {
  using namespace block;
  if (size_ < kRequestOffset || stream.size() > size_ - kRequestOffset || stream.size() > INT32_MAX) {
    return false;
  }
  SetWord(kStatusOffset, status);
  SetWord(kRequestLengthOffset, static_cast<uint32_t>(stream.size()));
  if (!stream.empty()) std::memcpy(data_ + kRequestOffset, stream.data(), stream.size());
  return true;
}

}  // namespace calligo::client
