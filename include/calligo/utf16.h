#pragma once
// UTF-16 surrogate pairs, for everything that walks request strings unit by
// unit: the library, the command and the caller's side. A character beyond
// U+FFFF takes two units, a high half (D800...DBFF) followed by a low half
// (DC00...DFFF); a half without its partner is a lone unit. Only the standard
// library is needed here.

#include <cstddef>
#include <string>
#include <string_view>

namespace calligo::utf16 {

constexpr bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
constexpr bool IsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// True when units i and i + 1 of `text` form a pair.
constexpr bool StartsPair(std::u16string_view text, size_t i) {
  return i + 1 < text.size() && IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1]);
}

// True when unit i of `text` is the low half of a pair (its high half is unit i - 1).
constexpr bool IsTrailingHalf(std::u16string_view text, size_t i) {
  return i > 0 && StartsPair(text, i - 1);
}

// The character a high and a low half stand for.
constexpr char32_t CombinePair(char16_t high, char16_t low) {
  return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
}

// The units (1 or 2) of the character starting at unit i, and that character:
// a pair's code point, or the unit itself (a lone half included).
constexpr size_t UnitsAt(std::u16string_view text, size_t i) { return StartsPair(text, i) ? 2 : 1; }
constexpr char32_t CodePointAt(std::u16string_view text, size_t i) {
  return StartsPair(text, i) ? CombinePair(text[i], text[i + 1]) : static_cast<char32_t>(text[i]);
}

// Appends `cp` (at most U+10FFFF) as one unit or a pair.
inline void Append(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// True when every surrogate in `text` is part of a pair.
constexpr bool IsWellFormed(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); i += UnitsAt(text, i)) {
    if (IsSurrogate(text[i]) && !StartsPair(text, i)) return false;
  }
  return true;
}

}  // namespace calligo::utf16
