#pragma once
// Builds little request streams for tests: hex text, repeated bytes, slots.

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace calligo::testing {

using ByteString = std::vector<uint8_t>;

// "FF FE 0a" -> {0xFF, 0xFE, 0x0A}
inline ByteString Hex(const std::string& text) {
  ByteString out;
  std::istringstream in(text);
  std::string tok;
  while (in >> tok) out.push_back(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
  return out;
}

inline ByteString Repeat(uint8_t b, size_t n) { return ByteString(n, b); }

inline ByteString operator+(ByteString a, const ByteString& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline ByteString I32(int32_t v) {
  ByteString out(4);
  std::memcpy(out.data(), &v, 4);
  return out;
}

inline ByteString F32(float v) {
  ByteString out(4);
  std::memcpy(out.data(), &v, 4);
  return out;
}

}  // namespace calligo::testing
