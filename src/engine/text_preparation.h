#pragma once
// Text preparation: the reading-direction rewrite of unwrapped text and the
// wrapping of the prepared text. Reading direction is expressed only by
// reordering units; measuring and drawing always lay text out in one fixed
// order (left to right; columns top to bottom, each further column to the left).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "request/layout_info.h"

namespace calligo {

inline constexpr char16_t kCR = u'\r';
inline constexpr char16_t kLF = u'\n';

enum class ReadingCase {
  kPlain,          // units stay in order
  kCharReversal,   // right-to-left horizontal: the units of each line are reversed
  kLineReversal,   // left-to-right columns: the order of the lines is reversed
};

ReadingCase ReadingCaseOf(const LayoutInfo& layout);

// Reverses the units of `line`, keeping each well-formed surrogate pair in
// its order so that a reversed line still holds valid characters.
void ReverseUnits(std::u16string& line);

// The rewrite that SetRequest applies to the joined text: only for requests
// that neither draw the whole text, nor wrap into a box, nor wrap by count.
std::u16string RewriteForReading(std::u16string_view joined, const LayoutInfo& layout);

// The prepared text made from sourceText: wrapped after charsPerLine units
// with the reading rewrite applied line by line, always ending with one CR.
std::u16string PrepareFrom(std::u16string_view source, const LayoutInfo& layout);

// Splits at every occurrence of `delimiter`; each piece before a delimiter is
// trimmed of white space, the piece after the last one is kept as it is.
// Empty pieces stay. A text without the delimiter gives one piece.
std::vector<std::u16string> SplitAtDelimiter(std::u16string_view text,
                                             std::u16string_view delimiter);

// Whole-text vertical requests are laid out horizontally with their lines in
// reverse order: the prepared text's CR LF pieces, last first, each followed
// by CR LF. The prepared text's closing CR is taken off first.
std::u16string ReverseLineOrder(std::u16string_view preparedText);

}  // namespace calligo
