#pragma once
// UTF-8 on the command line and in files, UTF-16 in the request.

#include <optional>
#include <string>
#include <string_view>

namespace calligo::cli {

// nullopt when `utf8` is not well-formed UTF-8 (overlong forms, surrogates
// and values above U+10FFFF are refused).
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);

// A lone surrogate has no UTF-8 form and becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// True when every surrogate in `utf16` is part of a pair.
bool IsWellFormedUtf16(std::u16string_view utf16);

}  // namespace calligo::cli
