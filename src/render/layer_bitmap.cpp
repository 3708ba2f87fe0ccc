#include "render/layer_bitmap.h"

#include <sys/mman.h>

#include <cstring>
#include <utility>

#include "platform/checked.h"

namespace calligo::render {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// From this size on a layer goes on huge pages: clearing one 2 MiB page in
// the kernel costs less than the 64 faults of 4 KiB pages it replaces.
constexpr size_t kHugePageFrom = size_t{256} << 10;

}  // namespace

std::optional<LayerBitmap> LayerBitmap::Create(int32_t width, int32_t height) {
  if (!platform::BitmapSizeAllowed(width, height)) return std::nullopt;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(uint32_t);
  std::unique_ptr<uint32_t[], FreeMemory> memory;
  if (bytes < kHugePageFrom) {
    // Small layers: calloc's fresh pages are already transparent.
    memory.reset(static_cast<uint32_t*>(std::calloc(bytes / sizeof(uint32_t), sizeof(uint32_t))));
  } else {
    // Whole huge pages, advised before the first touch; memory that malloc
    // hands out again may hold old bytes, so it is cleared here.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    memory.reset(static_cast<uint32_t*>(std::aligned_alloc(kHugePage, rounded)));
    if (memory) {
      madvise(memory.get(), rounded, MADV_HUGEPAGE);
      std::memset(memory.get(), 0, bytes);
    }
  }
  if (!memory) return std::nullopt;
  std::optional<platform::Bitmap> bitmap = platform::Bitmap::Wrap(memory.get(), width, height);
  if (!bitmap) return std::nullopt;
  return LayerBitmap(std::move(memory), std::move(*bitmap));
}

}  // namespace calligo::render
