#pragma once
// Colours as CSS writes them, turned into the request's 0xAARRGGBB: #RGB,
// #RGBA, #RRGGBB, #RRGGBBAA (red first, alpha last), rgb()/rgba(),
// hsl()/hsla(), the CSS colour names and transparent. 0xAARRGGBB is the one
// alpha-first form: the request's own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calligo {

// The accepted forms, for messages and help texts.
inline constexpr std::string_view kColorForms =
    "#RGB, #RGBA, #RRGGBB, #RRGGBBAA, rgb(R,G,B), rgba(R,G,B,A), hsl(H,S%,L%), hsla(H,S%,L%,A), "
    "a CSS colour name such as red, transparent, or 0xAARRGGBB (alpha first)";

// nullopt when `text` is none of the accepted forms. Names and function
// names ignore case; surrounding blanks are ignored.
std::optional<uint32_t> ParseColor(std::string_view text);

// "0xAARRGGBB", upper-case hex digits: the request's own order, which reads
// back the same everywhere.
std::string FormatColor(uint32_t argb);

// The same colour as CSS writes it: "#RRGGBB" when opaque, else "#RRGGBBAA"
// (alpha last), upper-case hex digits.
std::string FormatCssColor(uint32_t argb);

}  // namespace calligo
