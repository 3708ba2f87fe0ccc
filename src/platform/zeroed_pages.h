#pragma once
// Zero-filled memory for the large scratch images of one picture (coverage
// masks, blurred coverage). Fresh pages from the kernel are already zero, so
// a large block is mapped anew rather than taken from the heap, where
// memory handed out again must be cleared first; and since a picture
// touches most of such a block, it is placed on 2 MiB boundaries and the
// kernel is asked to back it with huge pages where it can: a few faults then
// cover what would take thousands of 4 KiB faults. The middling blocks of a
// small picture (its masks and blurred shadow, tens to hundreds of KiB each)
// share one huge page instead: a fault each, and each 4 KiB page a fault of
// its own, would cost more than the one huge page they fit in together. The
// shared page is handed out from its start and given back to the kernel
// when its last block is released, so that what it hands out next reads
// zero. Tiny blocks come from calloc. The bytes read zero either way.

#include <cstddef>
#include <optional>

namespace calligo::platform {

class ZeroedPages {
 public:
  // `bytes` zero bytes (at least one), or nullopt when memory runs out.
  static std::optional<ZeroedPages> Allocate(size_t bytes);

  ZeroedPages(ZeroedPages&& other) noexcept;
  ZeroedPages& operator=(ZeroedPages&& other) noexcept;
  ZeroedPages(const ZeroedPages&) = delete;
  ZeroedPages& operator=(const ZeroedPages&) = delete;
  ~ZeroedPages();

  void* Data() const { return data_; }

 private:
  ZeroedPages(void* data, void* mapping, size_t mappedBytes, bool shared = false)
      : data_(data), mapping_(mapping), mappedBytes_(mappedBytes), shared_(shared) {}
  void Release();

  void* data_ = nullptr;
  void* mapping_ = nullptr;  // null: data_ came from calloc or the shared page
  size_t mappedBytes_ = 0;
  bool shared_ = false;      // data_ lies in the shared huge page
};

}  // namespace calligo::platform
