#pragma once
// UTF-8 on the command line, in files and at the C boundary; UTF-16 in the
// request.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace calligo {

// nullopt when `utf8` is not well-formed UTF-8 (overlong forms, surrogates
// and values above U+10FFFF are refused).
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);

// A lone surrogate has no UTF-8 form and becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// True when `utf8` is well-formed UTF-8.
bool IsWellFormedUtf8(std::string_view utf8);

// The length (1 to 4) of the well-formed UTF-8 sequence at utf8[i] (i within
// utf8), with its code point in `cp`; 0 when the bytes there are not one.
size_t Utf8At(std::string_view utf8, size_t i, char32_t& cp);

}  // namespace calligo
