#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "calligo/utf16.h"
#include "client/stream_writer.h"

namespace calligo::client {
namespace {

constexpr char kDefaultCodePage[] = "CP936";

// Same naming rule as the host: unset or empty means the default, a bare
// number N means "CPN", an unknown name falls back to the default.
std::string RequestedCodePage() {
  const char* value = std::getenv("CALLIGO_CODEPAGE");
  std::string name = value ? value : "";
  if (name.empty()) return kDefaultCodePage;
  bool digits = true;
  for (char c : name) digits = digits && c >= '0' && c <= '9';
  return digits ? "CP" + name : name;
}

iconv_t OpenEncoder() {
  const iconv_t none = reinterpret_cast<iconv_t>(-1);
  iconv_t cd = iconv_open(RequestedCodePage().c_str(), "UTF-16LE");
  if (cd == none) cd = iconv_open(kDefaultCodePage, "UTF-16LE");
  return cd;
}

}  // namespace

std::string EncodeNarrow(std::u16string_view text) {
  std::string out;
  if (text.empty()) return out;
  const iconv_t none = reinterpret_cast<iconv_t>(-1);
  iconv_t cd = OpenEncoder();
  if (cd == none) {
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
  }
  std::string buffer(text.size() * 4 + 8, '\0');
  size_t produced = 0;
  char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
  size_t inLeft = text.size() * 2;
  while (inLeft > 0) {
    char* outPtr = buffer.data() + produced;
    size_t outLeft = buffer.size() - produced;
    const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    produced = buffer.size() - outLeft;
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // A character the code page cannot hold (or a lone surrogate): one '?'.
    if (produced == buffer.size()) buffer.resize(buffer.size() * 2);
    buffer[produced++] = '?';
    const char16_t unit = *reinterpret_cast<const char16_t*>(in);
    const size_t skip = (utf16::IsHighSurrogate(unit) && inLeft >= 4) ? 4 : 2;
    in += std::min(skip, inLeft);
    inLeft -= std::min(skip, inLeft);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Return to the initial shift state for stateful code pages.
  for (;;) {
    char* outPtr = buffer.data() + produced;
    size_t outLeft = buffer.size() - produced;
    const size_t rc = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    produced = buffer.size() - outLeft;
    if (rc != static_cast<size_t>(-1) || errno != E2BIG) break;
    buffer.resize(buffer.size() * 2);
  }
  iconv_close(cd);
  buffer.resize(produced);
  return buffer;
}

}  // namespace calligo::client
