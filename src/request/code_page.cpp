#include "request/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace calligo {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

std::string Normalise(std::string_view name) {
  if (name.empty()) return kDefaultCodePage;
  bool digits = true;
  for (char c : name) digits = digits && c >= '0' && c <= '9';
  return digits ? "CP" + std::string(name) : std::string(name);
}

}  // namespace

std::string CodePageFromEnvironment() {
  const char* value = std::getenv(kCodePageVariable);
  return Normalise(value ? std::string_view(value) : std::string_view());
}

CodePageDecoder::CodePageDecoder() : CodePageDecoder(CodePageFromEnvironment()) {}
CodePageDecoder::CodePageDecoder(std::string codePage) : requested_(Normalise(codePage)) {}

CodePageDecoder::~CodePageDecoder() {
  if (converter_) iconv_close(static_cast<iconv_t>(converter_));
}

bool CodePageDecoder::Open() {
  if (opened_) return converter_ != nullptr;
  opened_ = true;
  for (const std::string& name : {requested_, std::string(kDefaultCodePage)}) {
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    if (cd != kNoConverter) {
      converter_ = cd;
      active_ = name;
      return true;
    }
  }
  return false;
}

std::u16string CodePageDecoder::Decode(std::span<const uint8_t> bytes) {
  std::u16string out;
  if (bytes.empty()) return out;
  if (!Open()) {
    // No converter at all: ASCII passes, everything else is unreadable.
    out.reserve(bytes.size());
    for (uint8_t b : bytes) out.push_back(b < 0x80 ? char16_t(b) : kReplacement);
    return out;
  }
  iconv_t cd = static_cast<iconv_t>(converter_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);

  // One byte never makes more than two UTF-16 units; the buffer grows if a
  // code page ever proves otherwise.
  std::u16string buffer(bytes.size() * 2 + 2, u'\0');
  size_t produced = 0;
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(buffer.data() + produced);
    size_t outLeft = (buffer.size() - produced) * sizeof(char16_t);
    const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    produced = buffer.size() - outLeft / sizeof(char16_t);
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL: the byte at `in` starts no valid character here.
    if (produced == buffer.size()) buffer.resize(buffer.size() * 2);
    buffer[produced++] = kReplacement;
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  buffer.resize(produced);
  return buffer;
}

}  // namespace calligo
