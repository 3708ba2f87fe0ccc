#pragma once
// A 32-bit ARGB bitmap. Pixels are kept premultiplied (0xAARRGGBB with the
// colour channels already multiplied by alpha), row after row with no padding;
// reading them out converts to straight alpha, where a pixel of alpha 0 reads
// 0x00FFFFFF.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "status.h"

namespace calligo::platform {

struct BitmapData {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;               // bytes from one row to the next
  const uint32_t* scan0 = nullptr;  // straight ARGB
};

class Bitmap : public StatusHolder {
 public:
  // A fully transparent width x height bitmap, or nullopt when either side
  // is not positive or the size is beyond kMaxBitmapPixels.
  static std::optional<Bitmap> Create(int32_t width, int32_t height);
  // A bitmap over width * height premultiplied words that the caller owns
  // and keeps alive; they are neither cleared nor freed. Same size limits as
  // Create; nullopt for null pixels.
  static std::optional<Bitmap> Wrap(uint32_t* pixels, int32_t width, int32_t height);

  Bitmap(Bitmap&&) noexcept;
  Bitmap& operator=(Bitmap&&) noexcept;
  ~Bitmap();

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // Premultiplied pixels, width * height words.
  uint32_t* Pixels() { return pixels_.get(); }
  const uint32_t* Pixels() const { return pixels_.get(); }

  // Straight-alpha view of the whole bitmap, valid until UnlockBits.
  Status LockBits(BitmapData* data);
  Status UnlockBits();

  // Writes the pixels as straight ARGB words, row by row, into `dest`, whose
  // rows are `destStride` bytes apart. The cheap road for the reply.
  void CopyStraightArgb(uint8_t* dest, size_t destStride) const;

 private:
  struct FreePixels {
    constexpr FreePixels() noexcept : owned(true) {}
    constexpr explicit FreePixels(bool ownsPixels) noexcept : owned(ownsPixels) {}
    bool owned;
    void operator()(uint32_t* p) const {
      if (owned) std::free(p);
    }
  };
  using PixelBuffer = std::unique_ptr<uint32_t[], FreePixels>;

  Bitmap(int32_t width, int32_t height, PixelBuffer pixels);

  int32_t width_ = 0;
  int32_t height_ = 0;
  PixelBuffer pixels_;
  PixelBuffer locked_;
};

// Colour helpers shared by painting and reading out.
uint32_t Premultiply(uint32_t straightArgb);
uint32_t Unpremultiply(uint32_t premultipliedArgb);  // alpha 0 gives 0x00FFFFFF

}  // namespace calligo::platform
