#include "narrow_check.h"

#include <algorithm>
#include <cstdio>

#include "calligo/text_codec.h"
#include "calligo/utf16.h"
#include "client/stream_writer.h"

namespace calligo::cli {
namespace {

std::string CodePoint(std::u16string_view ch) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(utf16::CodePointAt(ch, 0)));
  return buf;
}

}  // namespace

std::vector<std::u16string> CharactersLostInNarrow(const client::Request& request) {
  std::vector<std::u16string> lost;
  if (request.charWidth != client::CharWidth::Narrow) return lost;
  std::vector<std::u16string> seen;
  for (std::u16string_view s : {std::u16string_view(request.text), std::u16string_view(request.prefix),
                                std::u16string_view(request.suffix),
                                std::u16string_view(request.fontInfo.faceName),
                                std::u16string_view(request.styleInfo.face.label)}) {
    for (size_t i = 0; i < s.size();) {
      const size_t n = utf16::UnitsAt(s, i);  // a pair is one character
      std::u16string ch(s.substr(i, n));
      i += n;
      if (ch[0] < 0x80 || std::find(seen.begin(), seen.end(), ch) != seen.end()) continue;
      seen.push_back(ch);
      // The code page's converter stands '?' in for what it cannot hold.
      if (client::EncodeNarrow(ch) == "?") lost.push_back(std::move(ch));
    }
  }
  return lost;
}

void WarnAboutNarrowLoss(const client::Request& request, std::ostream& err) {
  const std::vector<std::u16string> lost = CharactersLostInNarrow(request);
  if (lost.empty()) return;
  err << "calligo render: warning: --narrow: the 8-bit code page (CALLIGO_CODEPAGE, default "
         "CP936) cannot hold";
  for (size_t k = 0; k < lost.size(); ++k) {
    err << (k == 0 ? " " : ", ") << Utf16ToUtf8(lost[k]) << " (" << CodePoint(lost[k]) << ")";
  }
  err << "; " << (lost.size() == 1 ? "it goes" : "they go") << " to the host as '?'\n";
}

}  // namespace calligo::cli
