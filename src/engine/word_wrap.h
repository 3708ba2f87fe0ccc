#pragma once
// Character mode's wrapping at line-break opportunities, which a request asks
// for in its extensions (wrap at opportunities instead of in cells): lines
// break where Unicode allows (after spaces in Latin text, between ideographs
// with the punctuation rules of CJK text), so words stay whole; a word longer
// than a line alone is broken between grapheme clusters. White space at a
// wrap is dropped, so wrapped lines end at their last visible character.
//
// Both ways character mode wraps use it: a cap on the characters of a line
// (charsPerLine) and the box of fit mode 2 (by the first pass's boxes).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "engine/arrange.h"
#include "request/layout_info.h"

namespace calligo {

// Whether units [begin, end) of the text (end > begin, no line break
// inside, no white space at the end) fit on one line.
using LineFits = std::function<bool(size_t begin, size_t end)>;

// Wraps `text` (without a closing CR) at opportunities where a line must
// end so that `fits` holds, and applies the reading direction line by line
// as cell wrapping does: reversed units in right-to-left horizontal text,
// reversed line order (joined by CR LF) in left-to-right columns. Inserted
// breaks are CR LF pairs, breaks of the text's own stay as they are. The
// result ends with one CR.
std::u16string WrapAtOpportunities(std::u16string_view text, const LayoutInfo& layout,
                                   std::string_view language, const LineFits& fits);

// A line fits when it holds at most `most` grapheme clusters.
LineFits FitsClusterCount(std::u16string_view text, int32_t most);

// A line fits when its first-pass boxes (one per unit of `text`) span at
// most `length` pixels along the line, from the start of its first box to
// the end of its last, as fit mode 2's cell wrapping measures them.
LineFits FitsBoxLength(const CharBoxList& boxes, std::u16string_view text, bool vertical,
                       float length);

// Both must hold.
LineFits FitsBoth(LineFits a, LineFits b);

// White space that a wrap drops: space, tab, the ideographic space and the
// other Unicode spaces that allow a break after them.
bool IsWrapSpace(char16_t c);

}  // namespace calligo
