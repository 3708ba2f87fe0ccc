#include "bitmap.h"

#include <cstring>
#include <new>

#include "checked.h"

namespace calligo::platform {

std::optional<Bitmap> Bitmap::Create(int32_t width, int32_t height) {
  if (!BitmapSizeAllowed(width, height)) return std::nullopt;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[count]());
  if (!pixels) return std::nullopt;
  return Bitmap(width, height, std::move(pixels));
}

Bitmap::Bitmap(int32_t width, int32_t height, std::unique_ptr<uint32_t[]> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {}
Bitmap::Bitmap(Bitmap&&) noexcept = default;
Bitmap& Bitmap::operator=(Bitmap&&) noexcept = default;
Bitmap::~Bitmap() = default;

Status Bitmap::LockBits(BitmapData*) { return Fail(Status::NotImplemented); }
Status Bitmap::UnlockBits() { return Status::Ok; }
void Bitmap::CopyStraightArgb(uint8_t*, size_t) const {}

uint32_t Premultiply(uint32_t argb) { return argb; }
uint32_t Unpremultiply(uint32_t argb) { return argb; }

}  // namespace calligo::platform
