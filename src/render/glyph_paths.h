#pragma once
// The special-font rule of the text path: a few characters in a few fonts are
// drawn with the engine's default family instead of the requested one.

#include <cstdint>
#include <string_view>

namespace calligo::render {

// True when `ch` (one UTF-16 unit) in the font named `faceName` is drawn with
// the default family:
//  - the full-width yen sign U+FFE5, when the face name contains one of the
//    yen-sign font names as a case-sensitive substring;
//  - U+6DA6, U+829D, U+6F6E, when the face name is exactly "微软雅黑" and the
//    text is both bold and vertical.
bool UsesDefaultFamily(std::u16string_view ch, std::u16string_view faceName, int32_t bold,
                       int32_t vertical);

}  // namespace calligo::render
