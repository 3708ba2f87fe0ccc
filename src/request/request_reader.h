#pragma once
// Reads the request stream front to back: little-endian 32-bit slots and
// length-prefixed strings. Every read either consumes exactly its bytes and
// succeeds, or fails without a value and without moving on.
//
// A string is a length prefix and its characters, no terminating zero:
//   byte b < 0xFF                          -> b 8-bit characters
//   FF, word w                             -> w == 0xFFFE marks 16-bit characters;
//                                             the prefix then starts over once
//   ... w < 0xFFFF                         -> w characters
//   ... FFFF, dword d < 0xFFFFFFFF         -> d characters
//   ... FFFF, FFFFFFFF, qword q            -> q characters (only q < 2^32 is supported)
// 16-bit characters are UTF-16LE units; 8-bit characters are converted from
// the code page (see code_page.h).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "request/code_page.h"

namespace calligo {

class RequestReader {
 public:
  explicit RequestReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool ReadInt32(int32_t& value);
  bool ReadUInt32(uint32_t& value);
  bool ReadFloat32(float& value);
  bool ReadString(std::u16string& value);

  size_t Position() const { return pos_; }
  size_t Remaining() const { return bytes_.size() - pos_; }
  // The bytes not read yet.
  std::span<const uint8_t> Rest() const { return bytes_.subspan(pos_); }

 private:
  bool Take(void* dest, size_t count);
  // The string's character count and width, consumed only on success.
  bool ReadLengthPrefix(uint64_t& count, bool& wide);

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  CodePageDecoder decoder_;
};

}  // namespace calligo
