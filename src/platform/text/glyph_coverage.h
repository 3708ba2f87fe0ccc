#pragma once
// Which characters of a text no face can draw: neither the family's own face
// for the style nor any face of its fallback list. Measuring and drawing use
// the same faces (FaceForChar), so these are exactly the characters that come
// out as a missing-glyph mark or not at all.

#include <cstdint>
#include <string_view>
#include <vector>

#include "calligo/utf16.h"
#include "platform/deadline.h"
#include "platform/text/font_registry.h"

namespace calligo::platform::detail {

// Not a drawable character (controls, white space, default-ignorable code
// points such as joiners and variation selectors), so no glyph for it is no loss.
bool NeedsNoGlyph(char32_t c);

// Calls visit(cp, face) for each character of `text` that needs a glyph, in
// order, with the face that draws it (FaceForChar: the family's own face or a
// fallback; face.face is null when none has it). A lone surrogate is passed
// over (it is no character). The deadline is checked as the walk goes.
// FontLock held.
template <typename Visit>
void ForEachDrawnCharacter(std::u16string_view text, const FamilyData& family, int32_t style, Visit&& visit) {
  for (size_t i = 0; i < text.size(); i += utf16::UnitsAt(text, i)) {
    if ((i & 0xFFF) == 0) CheckDeadline();
    if (utf16::IsSurrogate(text[i]) && !utf16::StartsPair(text, i)) continue;
    const char32_t cp = utf16::CodePointAt(text, i);
    if (NeedsNoGlyph(cp)) continue;
    visit(cp, FaceForChar(family, style, cp));
  }
}

// The characters of `text` that no face of `family` in `style` has, each once,
// in the order of their first appearance; characters that need no glyph are
// never listed. A lone surrogate is passed over (it is no character). FontLock held.
std::vector<char32_t> CharactersWithoutGlyphLocked(std::u16string_view text,
                                                    const FamilyData& family, int32_t style);

}  // namespace calligo::platform::detail
