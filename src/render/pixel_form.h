#pragma once
// The two forms a picture's 32-bit ARGB words are written in.

namespace calligo {

enum class PixelForm {
  // 0xAARRGGBB with the colour not scaled by alpha, as the reply holds
  // them; a pixel that nothing painted reads 0x00FFFFFF.
  kStraight,
  // The colour scaled by alpha, as the platform's bitmaps hold them; a
  // pixel that nothing painted reads 0.
  kPremultiplied,
};

}  // namespace calligo
