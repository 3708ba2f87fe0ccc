#pragma once
// UTF-16 surrogate pairs. A character beyond U+FFFF takes two units, a high
// half followed by a low half; whatever cuts, reverses or places text unit by
// unit keeps the two together. A half without its partner is a lone unit.

#include <cstddef>
#include <string_view>

namespace calligo::platform {

constexpr bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// True when units i and i + 1 of `text` form a pair.
constexpr bool StartsPair(std::u16string_view text, size_t i) {
  return i + 1 < text.size() && IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1]);
}

// True when unit i of `text` is the low half of a pair (its high half is unit i - 1).
constexpr bool IsTrailingHalf(std::u16string_view text, size_t i) {
  return i > 0 && StartsPair(text, i - 1);
}

}  // namespace calligo::platform
