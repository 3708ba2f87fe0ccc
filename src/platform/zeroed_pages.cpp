#include "zeroed_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace calligo::platform {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// From this size on a block is mapped on huge pages: clearing one 2 MiB page
// in the kernel costs less than the 64 faults of 4 KiB pages it replaces.
constexpr size_t kMapFrom = size_t{256} << 10;
// Blocks from this size up to kSharedUpTo go to the shared huge page while
// it has room: four 4 KiB faults already cost about what clearing the rest
// of a huge page costs, and the page is shared by the picture's other blocks.
constexpr size_t kSharedFrom = size_t{16} << 10;
constexpr size_t kSharedUpTo = kHugePage / 2;
// Blocks in the shared page start on cache lines.
constexpr size_t kSharedAlign = 64;

// One huge page handed out from its start, block after block, to the
// blocks of the pictures painted meanwhile (two threads may ask at once).
// When the last block is released the page goes back to the kernel, so
// that it reads zero again when next touched.
class SharedPage {
 public:
  void* Take(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (base_ == nullptr && !Map()) return nullptr;
    const size_t at = (used_ + kSharedAlign - 1) / kSharedAlign * kSharedAlign;
    if (at > kHugePage || bytes > kHugePage - at) return nullptr;
    used_ = at + bytes;
    ++live_;
    return base_ + at;
  }

  void Give() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--live_ > 0) return;
    // Freed whole, so that a huge page is not split into small ones.
    madvise(base_, kHugePage, MADV_DONTNEED);
    used_ = 0;
  }

 private:
  bool Map() {
    if (failed_) return false;
    void* mapping = mmap(nullptr, 2 * kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
      failed_ = true;
      return false;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapping);
    base_ = reinterpret_cast<uint8_t*>((start + kHugePage - 1) / kHugePage * kHugePage);
    madvise(base_, kHugePage, MADV_HUGEPAGE);
    return true;
  }

  std::mutex mutex_;
  uint8_t* base_ = nullptr;  // mapped once, kept for the process's life
  size_t used_ = 0;
  int live_ = 0;
  bool failed_ = false;
};

SharedPage& Shared() {
  static SharedPage* page = new SharedPage;  // never destroyed: blocks may outlive statics
  return *page;
}

}  // namespace

std::optional<ZeroedPages> ZeroedPages::Allocate(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes >= kSharedFrom && bytes <= kSharedUpTo) {
    if (void* p = Shared().Take(bytes)) return ZeroedPages(p, nullptr, 0, /*shared=*/true);
  }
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
      mappedBytes_(std::exchange(other.mappedBytes_, 0)),
      shared_(std::exchange(other.shared_, false)) {}

ZeroedPages& ZeroedPages::operator=(ZeroedPages&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mappedBytes_ = std::exchange(other.mappedBytes_, 0);
    shared_ = std::exchange(other.shared_, false);
  }
  return *this;
}

ZeroedPages::~ZeroedPages() { Release(); }

void ZeroedPages::Release() {
  if (shared_) {
    Shared().Give();
  } else if (mapping_ != nullptr) {
    munmap(mapping_, mappedBytes_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  mapping_ = nullptr;
  mappedBytes_ = 0;
  shared_ = false;
}

}  // namespace calligo::platform
