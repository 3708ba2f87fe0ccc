#pragma once
// Transparent bitmaps for the intermediate layers (shadow, outer stroke),
// over memory of their own. A layer of a large picture spans thousands of
// fresh 4 KiB pages, and each first touch is a page fault; such layers are
// placed on 2 MiB boundaries and the kernel is asked to back them with huge
// pages, where it can, so that a few faults cover the whole layer. The pixels
// are the same either way.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "platform/bitmap.h"

namespace calligo::render {

class LayerBitmap {
 public:
  // A fully transparent width x height layer, or nullopt when Bitmap::Create
  // would refuse the size or memory runs out.
  static std::optional<LayerBitmap> Create(int32_t width, int32_t height);

  platform::Bitmap& Image() { return *bitmap_; }
  const platform::Bitmap& Image() const { return *bitmap_; }

 private:
  struct FreeMemory {
    void operator()(uint32_t* p) const { std::free(p); }
  };
  LayerBitmap(std::unique_ptr<uint32_t[], FreeMemory> memory, platform::Bitmap bitmap)
      : memory_(std::move(memory)), bitmap_(std::move(bitmap)) {}

  std::unique_ptr<uint32_t[], FreeMemory> memory_;  // outlives the bitmap over it
  std::optional<platform::Bitmap> bitmap_;
};

}  // namespace calligo::render
