#include "calligo/text_codec.h"

#include <cstdint>

#include "calligo/utf16.h"

namespace calligo {
namespace {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Calls `take(code point)` for each character of `utf8`; false at the first
// sequence that is not well-formed.
template <class Take>
bool DecodeUtf8(std::string_view utf8, Take take) {
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const size_t length = Utf8At(utf8, i, cp);
    if (length == 0) return false;
    take(cp);
    i += length;
  }
  return true;
}

}  // namespace

size_t Utf8At(std::string_view utf8, size_t i, char32_t& cp) {
  const auto lead = static_cast<uint8_t>(utf8[i]);
  size_t extra;
  char32_t minimum;
  if (lead < 0x80) {
    extra = 0, cp = lead, minimum = 0;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (utf8.size() - i - 1 < extra) return 0;
  for (size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<uint8_t>(utf8[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (next & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return extra + 1;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  if (!DecodeUtf8(utf8, [&](char32_t cp) { utf16::Append(out, cp); })) return std::nullopt;
  return out;
}

bool IsWellFormedUtf8(std::string_view utf8) {
  return DecodeUtf8(utf8, [](char32_t) {});
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); i += utf16::UnitsAt(text, i)) {
    const char32_t cp = utf16::CodePointAt(text, i);
    AppendUtf8(out, utf16::IsSurrogate(text[i]) && cp < 0x10000 ? 0xFFFD : cp);
  }
  return out;
}

}  // namespace calligo
