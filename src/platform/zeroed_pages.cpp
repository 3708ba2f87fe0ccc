#include "zeroed_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace calligo::platform {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// From this size on a block is mapped on huge pages: clearing one 2 MiB page
// in the kernel costs less than the 64 faults of 4 KiB pages it replaces.
constexpr size_t kMapFrom = size_t{256} << 10;

}  // namespace

std::optional<ZeroedPages> ZeroedPages::Allocate(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes < kMapFrom) {
    void* p = std::calloc(bytes, 1);
    if (p == nullptr) return std::nullopt;
    return ZeroedPages(p, nullptr, 0);
  }
  if (bytes > SIZE_MAX - 2 * kHugePage) return std::nullopt;
  // Room to start on a 2 MiB boundary; the slack stays mapped and untouched.
  const size_t mapped = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
  void* mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return std::nullopt;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapping);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  void* data = reinterpret_cast<void*>(aligned);
  madvise(data, (bytes + kHugePage - 1) / kHugePage * kHugePage, MADV_HUGEPAGE);
  return ZeroedPages(data, mapping, mapped);
}

ZeroedPages::ZeroedPages(ZeroedPages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mappedBytes_(std::exchange(other.mappedBytes_, 0)) {}

ZeroedPages& ZeroedPages::operator=(ZeroedPages&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mappedBytes_ = std::exchange(other.mappedBytes_, 0);
  }
  return *this;
}

ZeroedPages::~ZeroedPages() { Release(); }

void ZeroedPages::Release() {
  if (mapping_ != nullptr) {
    munmap(mapping_, mappedBytes_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  mapping_ = nullptr;
  mappedBytes_ = 0;
}

}  // namespace calligo::platform
