#include "platform/text/text_units.h"

#include <unicode/uchar.h>

#include "calligo/utf16.h"

namespace calligo::platform::detail {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || u_isUWhiteSpace(c); }

std::u16string ShapingCopy(std::u16string_view text) {
  std::u16string s(text);
  const size_t n = s.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = s[i];
    if (utf16::StartsPair(s, i)) {
      ++i;
    } else if (utf16::IsSurrogate(c)) {
      s[i] = 0xFFFD;
    } else if ((c < 0x20 || (c >= 0x7F && c < 0xA0)) && !IsLineBreak(c)) {
      s[i] = u' ';
    }
  }
  return s;
}

}  // namespace calligo::platform::detail
