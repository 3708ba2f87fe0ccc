#pragma once
// Conversions and comparisons of the strings that name fonts: UTF-8 for the
// C libraries, UTF-16 for requests, case folded for look-ups.

#include <string>
#include <string_view>

namespace calligo::platform::detail {

std::string ToUtf8(std::u16string_view s);
std::u16string ToUtf16(std::string_view s);
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b);
// The key under which a name is looked up: case folded, so that names that
// compare equal ignoring case have one key.
std::u16string FoldCase(std::u16string_view s);
// Without the blanks (space, tab, line breaks) at either end.
std::u16string_view TrimBlanks(std::u16string_view s);

}  // namespace calligo::platform::detail
