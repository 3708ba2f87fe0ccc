#pragma once
// The text path of the prepared text, and its pieces: the special-font rule
// (a few characters in a few fonts are drawn with the engine's default family
// instead of the requested one).

#include <cstdint>
#include <string_view>

#include "platform/geometry.h"
#include "platform/path.h"
#include "request/layout_info.h"

namespace calligo {
class CLumTextBase;
}

namespace calligo::render {

// The outlines of `text` (prepared and measured by `engine`) in the canvas's
// pixel coordinates: each character centred in its box, or in whole-text
// mode the whole text as measured; scaled by a fit mode; empty without a
// FontInfo.
platform::Path BuildTextPath(CLumTextBase& engine, std::u16string_view text);

// True when `ch` (one UTF-16 unit) in the font named `faceName` is drawn with
// the default family:
//  - the full-width yen sign U+FFE5, when the face name contains one of the
//    yen-sign font names as a case-sensitive substring;
//  - U+6DA6, U+829D, U+6F6E, when the face name is exactly "微软雅黑" and the
//    text is both bold and vertical.
bool UsesDefaultFamily(std::u16string_view ch, std::u16string_view faceName, int32_t bold,
                       int32_t vertical);

}  // namespace calligo::render
