#include "request/request_trailer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "calligo/request_trailer.h"

namespace calligo {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool IsTag(const uint8_t* p, const uint8_t (&tag)[4]) { return std::memcmp(p, tag, 4) == 0; }

bool IsAsciiLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool IsLanguageTag(std::span<const uint8_t> b) {
  if (b.empty() || b.size() > trailer::kMaxLanguageBytes || !IsAsciiLetter(b[0])) return false;
  return std::all_of(b.begin(), b.end(), [](uint8_t c) {
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-';
  });
}

bool IsFeatureList(std::span<const uint8_t> b) {
  if (b.empty() || b.size() > trailer::kMaxFeatureBytes) return false;
  return std::all_of(b.begin(), b.end(), [](uint8_t c) { return c >= 0x20 && c < 0x7F; });
}

records::RequestExtensions ReadRequestTrailer(std::span<const uint8_t> rest) {
  records::RequestExtensions none;
  if (rest.size() < trailer::kHeaderBytes || !IsTag(rest.data(), trailer::kMagic)) return none;
  if (ReadU32(rest.data() + 4) != trailer::kVersion) return none;
  const uint64_t length = ReadU32(rest.data() + 8);
  if (length > rest.size() - trailer::kHeaderBytes) return none;
  const std::span<const uint8_t> members = rest.subspan(trailer::kHeaderBytes, length);

  records::RequestExtensions out;
  size_t pos = 0;
  while (pos < members.size()) {
    if (members.size() - pos < trailer::kMemberHeaderBytes) return none;
    const uint8_t* head = members.data() + pos;
    const uint64_t size = ReadU32(head + 4);
    pos += trailer::kMemberHeaderBytes;
    if (size > members.size() - pos) return none;
    const std::span<const uint8_t> payload = members.subspan(pos, size);
    pos += size;
    if (IsTag(head, trailer::kTagWrap)) {
      if (payload.size() != 4) continue;
      const auto mode = static_cast<int32_t>(ReadU32(payload.data()));
      if (mode == records::kWrapAtCells || mode == records::kWrapAtOpportunities) {
        out.wrapAt = mode;
      }
    } else if (IsTag(head, trailer::kTagLanguage)) {
      if (IsLanguageTag(payload)) out.language.assign(payload.begin(), payload.end());
    } else if (IsTag(head, trailer::kTagFeatures)) {
      if (IsFeatureList(payload)) out.features.assign(payload.begin(), payload.end());
    }
  }
  return out;
}

}  // namespace calligo
