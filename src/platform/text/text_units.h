#pragma once
// The units of request text as both layouts see them: where paragraphs end,
// which white space may hang at the end of a wrapped line, and the copy of a
// text that is handed to the shaper.

#include <string>
#include <string_view>

namespace calligo::platform::detail {

// LF and CR: a paragraph ends at LF, CR LF or a lone CR.
constexpr bool IsLineBreak(char16_t c) { return c == u'\n' || c == u'\r'; }

// White space that hangs past the end of a wrapped line and takes no part in
// aligning it: space, tab and Unicode white space.
bool IsSpace(char16_t c);

// The text as shaped: controls other than line breaks become spaces and a
// lone surrogate becomes U+FFFD, unit for unit, so indices stay the same.
std::u16string ShapingCopy(std::u16string_view text);

}  // namespace calligo::platform::detail
