#include "big_vector.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace calligo::platform::raster {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t MappedSize(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* AllocateBig(size_t bytes) {
  if (bytes < kHugeFrom) {
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  if (bytes > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
  const size_t size = MappedSize(bytes);
  // Mapped with a huge page of slack, then trimmed to start on a boundary.
  void* mapping =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapping);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(mapping, aligned - start);
  const uintptr_t tail = aligned + size;
  if (start + size + kHugePage > tail) munmap(reinterpret_cast<void*>(tail), start + size + kHugePage - tail);
  void* p = reinterpret_cast<void*>(aligned);
  // Where the kernel has no huge pages the block stays on small ones.
  madvise(p, size, MADV_HUGEPAGE);
  return p;
}

void FreeBig(void* p, size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes < kHugeFrom) {
    std::free(p);
    return;
  }
  munmap(p, MappedSize(bytes));
}

}  // namespace calligo::platform::raster
