#pragma once
// The road the font fuzz target drives, kept apart from libFuzzer so that
// the regular tests replay saved inputs through exactly the same code.

#include <cstdint>
#include <span>

namespace calligo::fuzz {

// The bytes as a font file: the face is loaded as any installed font is,
// then a text mixing scripts is laid out with it in every style (regular,
// synthetic bold, synthetic italic, both), across and down the page and
// wrapped, and the outline of every placed glyph and of the face's first
// glyphs is extracted, plain and emboldened, and transformed into a path.
void LoadFontBytes(std::span<const uint8_t> bytes);

}  // namespace calligo::fuzz
