#include "platform/text/glyph_coverage.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>

#include "platform/deadline.h"

namespace calligo::platform::detail {

bool NeedsNoGlyph(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || u_isUWhiteSpace(static_cast<UChar32>(c)) ||
         u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

std::vector<char32_t> CharactersWithoutGlyphLocked(std::u16string_view text,
                                                    const FamilyData& family, int32_t style) {
  std::vector<char32_t> missing;
  const auto n = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < n;) {
    if ((i & 0xFFF) == 0) CheckDeadline();
    UChar32 c;
    U16_NEXT(text.data(), i, n, c);
    const auto cp = static_cast<char32_t>(c);
    if (U_IS_SURROGATE(c) || NeedsNoGlyph(cp)) continue;
    const StyledFace face = FaceForChar(family, style, cp);
    if (face.face != nullptr && HasGlyph(*face.face, cp)) continue;
    if (std::find(missing.begin(), missing.end(), cp) == missing.end()) missing.push_back(cp);
  }
  return missing;
}

}  // namespace calligo::platform::detail
