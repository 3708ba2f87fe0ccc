#pragma once
// The caller's side of the shared block: a POSIX shared-memory object created
// under a fresh name, sized with ftruncate (sparse: pages cost nothing until
// touched), mapped, and removed again when the value goes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace calligo::client {

class SharedBlock {
 public:
  // A new zero-filled block of `size` bytes under a fresh name.
  static std::optional<SharedBlock> Create(size_t size);

  SharedBlock(SharedBlock&& other) noexcept;
  SharedBlock& operator=(SharedBlock&& other) noexcept;
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;
  ~SharedBlock();

  // The name as handed to the host: "/calligo-<pid>-<n>-<random>".
  const std::string& Name() const { return name_; }
  std::span<uint8_t> Bytes() const { return {data_, size_}; }

  uint32_t Word(size_t offset) const;
  void SetWord(size_t offset, uint32_t value);

  // Status word (set to `status`), request length and the stream. False when
  // the block cannot hold 8 + stream bytes.
  bool WriteRequest(std::span<const uint8_t> stream, uint32_t status = 0);

 private:
  SharedBlock() = default;
  void Release();

  std::string name_;
  int fd_ = -1;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace calligo::client
