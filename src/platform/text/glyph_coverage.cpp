#include "platform/text/glyph_coverage.h"

#include <unicode/uchar.h>

#include <algorithm>


namespace calligo::platform::detail {

bool NeedsNoGlyph(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || u_isUWhiteSpace(static_cast<UChar32>(c)) ||
         u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

std::vector<char32_t> CharactersWithoutGlyphLocked(std::u16string_view text,
                                                    const FamilyData& family, int32_t style) {
  std::vector<char32_t> missing;
  ForEachDrawnCharacter(text, family, style, [&](char32_t cp, const StyledFace& face) {
    if (face.face != nullptr && HasGlyph(*face.face, cp)) return;
    if (std::find(missing.begin(), missing.end(), cp) == missing.end()) missing.push_back(cp);
  });
  return missing;
}

}  // namespace calligo::platform::detail
