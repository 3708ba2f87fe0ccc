#pragma once
// The request trailer: optional settings behind the suffix of a request
// stream, where the record format ignores any bytes. A stream without it is
// read exactly as the record format says, and a reader that does not know it
// ignores it.
//
//   magic    4 bytes  "CLGX"
//   version  32-bit   1
//   length   32-bit   bytes of members that follow
//   members  each: tag (4 ASCII bytes), 32-bit payload length, payload
//
// Members of version 1:
//   "WRAP"  32-bit: 0 character mode wraps in cells, 1 at line-break
//           opportunities (words stay whole)
//   "LANG"  a BCP 47 tag: 1 to 35 bytes of ASCII letters, digits and '-',
//           starting with a letter
//   "FEAT"  OpenType features: 1 to 1024 bytes of printable ASCII, entries
//           separated by commas, such as "ss01,-liga,tnum"
// A member with an unknown tag, or whose payload is not as above, is skipped
// and the others still count. A trailer of another version, or whose lengths
// reach past the end of the stream, is ignored whole. Of two members with the
// same tag the later counts. All 32-bit values are little-endian.

#include <cstddef>
#include <cstdint>

namespace calligo::trailer {

inline constexpr uint8_t kMagic[4] = {'C', 'L', 'G', 'X'};
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kHeaderBytes = 12;
inline constexpr size_t kMemberHeaderBytes = 8;

inline constexpr uint8_t kTagWrap[4] = {'W', 'R', 'A', 'P'};
inline constexpr uint8_t kTagLanguage[4] = {'L', 'A', 'N', 'G'};
inline constexpr uint8_t kTagFeatures[4] = {'F', 'E', 'A', 'T'};

inline constexpr size_t kMaxLanguageBytes = 35;
inline constexpr size_t kMaxFeatureBytes = 1024;

}  // namespace calligo::trailer
