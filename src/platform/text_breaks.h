#pragma once
// Where a text may be broken, as Unicode says (ICU's break iterators): the
// line-break opportunities (after spaces in Latin text, between ideographs
// with the punctuation rules of CJK text) and the starts of grapheme
// clusters. For character mode's wrapping at opportunities; whole text
// breaks its shaped lines itself.

#include <cstdint>
#include <string_view>
#include <vector>

namespace calligo::platform {

// One flag per boundary 0 ... n of a paragraph of n units (no line breaks in
// it): 1 where a line may start, that is break before the unit there.
// Boundary 0 is 0 and boundary n is 1. `language` (BCP 47, may be empty)
// picks the language's tailored rules where ICU has them (Japanese, say).
std::vector<uint8_t> LineBreakOpportunities(std::u16string_view paragraph,
                                            std::string_view language);

// One flag per unit: 1 where a grapheme cluster starts (a character with its
// combining marks, a surrogate pair, an emoji sequence are one cluster each).
std::vector<uint8_t> ClusterStarts(std::u16string_view text);

}  // namespace calligo::platform
