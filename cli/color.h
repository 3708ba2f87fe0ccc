#pragma once
// Colours as a person writes them: #RRGGBB, #AARRGGBB, 0xAARRGGBB, #RGB or a
// CSS colour name, turned into the request's 0xAARRGGBB.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calligo::cli {

// The accepted forms, for messages and help texts.
inline constexpr std::string_view kColorForms =
    "#RRGGBB, #AARRGGBB, 0xAARRGGBB, #RGB or a CSS colour name such as red";

// nullopt when `text` is none of the accepted forms. Names ignore case.
std::optional<uint32_t> ParseColor(std::string_view text);

// "#AARRGGBB", upper-case hex digits.
std::string FormatColor(uint32_t argb);

}  // namespace calligo::cli
