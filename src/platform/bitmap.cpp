#include "bitmap.h"

#include <cstdlib>
#include <cstring>

#include "checked.h"
#include "raster/pixel.h"

namespace calligo::platform {

// Pixels come from calloc, whose large blocks are fresh zero pages: a new
// bitmap is transparent without a pass that writes every pixel.
std::optional<Bitmap> Bitmap::Create(int32_t width, int32_t height) {
  if (!BitmapSizeAllowed(width, height)) return std::nullopt;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  PixelBuffer pixels(static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t))));
  if (!pixels) return std::nullopt;
  return Bitmap(width, height, std::move(pixels));
}

std::optional<Bitmap> Bitmap::Wrap(uint32_t* pixels, int32_t width, int32_t height) {
  if (pixels == nullptr || !BitmapSizeAllowed(width, height)) return std::nullopt;
  return Bitmap(width, height, PixelBuffer(pixels, FreePixels{false}));
}

Bitmap::Bitmap(int32_t width, int32_t height, PixelBuffer pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {}
Bitmap::Bitmap(Bitmap&&) noexcept = default;
Bitmap& Bitmap::operator=(Bitmap&&) noexcept = default;
Bitmap::~Bitmap() = default;

Status Bitmap::LockBits(BitmapData* data) {
  if (data == nullptr || !pixels_) return Fail(Status::InvalidParameter);
  if (locked_) return Fail(Status::WrongState);
  const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  locked_.reset(static_cast<uint32_t*>(std::malloc(count * sizeof(uint32_t))));
  if (!locked_) return Fail(Status::OutOfMemory);
  CopyStraightArgb(reinterpret_cast<uint8_t*>(locked_.get()),
                   static_cast<size_t>(width_) * sizeof(uint32_t));
  data->width = width_;
  data->height = height_;
  data->stride = width_ * static_cast<int32_t>(sizeof(uint32_t));
  data->scan0 = locked_.get();
  return Status::Ok;
}

Status Bitmap::UnlockBits() {
  if (!locked_) return Fail(Status::WrongState);
  locked_.reset();
  return Status::Ok;
}

void Bitmap::CopyStraightArgb(uint8_t* dest, size_t destStride) const {
  if (dest == nullptr || !pixels_) return;
  const size_t w = static_cast<size_t>(width_);
  for (int32_t y = 0; y < height_; ++y) {
    const uint32_t* src = pixels_.get() + static_cast<size_t>(y) * w;
    uint8_t* row = dest + static_cast<size_t>(y) * destStride;
    for (size_t x = 0; x < w; ++x) {
      const uint32_t v = raster::ToStraight(src[x]);
      std::memcpy(row + x * sizeof(uint32_t), &v, sizeof v);
    }
  }
}

uint32_t Premultiply(uint32_t argb) {
  const uint32_t a = argb >> 24;
  if (a == 255) return argb;
  return (argb & 0xFF000000u) | (raster::ScalePixel(argb, a) & 0x00FFFFFFu);
}

uint32_t Unpremultiply(uint32_t argb) { return raster::ToStraight(argb); }

}  // namespace calligo::platform
