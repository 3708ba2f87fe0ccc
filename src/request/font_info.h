#pragma once
// The request's font: family name, em size in pixels, italic and bold.

#include <cstdint>
#include <string>

namespace calligo {

// The family every request falls back to when its own is not installed.
inline constexpr char16_t kDefaultFaceName[] = u"黑体";

struct FontInfo {
  std::u16string faceName = kDefaultFaceName;
  int32_t size = 100;
  int32_t italic = 0;
  int32_t bold = 0;
};

}  // namespace calligo
