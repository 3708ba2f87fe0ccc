#pragma once
// Vectors for the raster pipeline's large scratch: outline points, chains,
// polylines. A picture of a long text puts millions of points through them,
// and each fresh 4 KiB page they grow into costs a fault (on a virtual
// machine, a trap to the hypervisor as well). Blocks from kHugeFrom bytes on
// are therefore mapped on 2 MiB boundaries and the kernel is asked to back
// them with huge pages, where it can; smaller ones come from the heap. The
// vectors live in per-thread scratch, so a process that paints again reuses
// their memory.

#include <cstddef>
#include <new>
#include <vector>

namespace calligo::platform::raster {

// Blocks from this size on are mapped for huge pages: below it a block
// spans too few pages for the faults to matter.
inline constexpr size_t kHugeFrom = size_t{256} << 10;

// `bytes` of memory (std::bad_alloc when there is none) and its release.
void* AllocateBig(size_t bytes);
void FreeBig(void* p, size_t bytes) noexcept;

template <class T>
struct BigAllocator {
  using value_type = T;
  BigAllocator() = default;
  template <class U>
  BigAllocator(const BigAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateBig(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreeBig(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const BigAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using BigVector = std::vector<T, BigAllocator<T>>;

}  // namespace calligo::platform::raster
