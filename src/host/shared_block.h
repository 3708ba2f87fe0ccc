#pragma once
// The caller's shared block as the host sees it: a POSIX shared-memory object
// opened by name for reading and writing and mapped whole. The size comes
// from fstat, so nothing is ever written beyond the mapping.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace calligo {

class MappedBlock {
 public:
  MappedBlock() = default;  // empty: nothing open
  // Opens and maps the object named `name` (leading '/' optional). Empty when
  // the name is empty, names no object, or the object cannot be mapped.
  static MappedBlock Open(std::string_view name);

  MappedBlock(MappedBlock&& other) noexcept;
  MappedBlock& operator=(MappedBlock&& other) noexcept;
  MappedBlock(const MappedBlock&) = delete;
  MappedBlock& operator=(const MappedBlock&) = delete;
  // Unmaps the view, then closes the handle.
  ~MappedBlock();

  bool IsOpen() const { return data_ != nullptr; }
  std::span<uint8_t> Bytes() const { return {data_, size_}; }

 private:
  void Release();

  int fd_ = -1;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// The object name for shm_open: a leading '/' is added when missing.
std::string SharedObjectName(std::string_view name);

}  // namespace calligo
