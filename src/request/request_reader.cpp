#include "request/request_reader.h"

#include <bit>
#include <cstring>
#include <new>
#include <utility>

namespace calligo {

static_assert(std::endian::native == std::endian::little,
              "the request stream is little-endian and read by plain copies");

bool RequestReader::Take(void* dest, size_t count) {
  if (count > Remaining()) return false;
  std::memcpy(dest, bytes_.data() + pos_, count);
  pos_ += count;
  return true;
}

bool RequestReader::ReadInt32(int32_t& value) { return Take(&value, sizeof value); }
bool RequestReader::ReadUInt32(uint32_t& value) { return Take(&value, sizeof value); }
bool RequestReader::ReadFloat32(float& value) { return Take(&value, sizeof value); }

bool RequestReader::ReadLengthPrefix(uint64_t& count, bool& wide) {
  const size_t start = pos_;
  auto fail = [&] {
    pos_ = start;
    return false;
  };
  wide = false;
  uint8_t b = 0;
  if (!Take(&b, 1)) return fail();
  if (b < 0xFF) {
    count = b;
    return true;
  }
  uint16_t w = 0;
  if (!Take(&w, 2)) return fail();
  if (w == 0xFFFE) {
    wide = true;
    if (!Take(&b, 1)) return fail();
    if (b < 0xFF) {
      count = b;
      return true;
    }
    if (!Take(&w, 2)) return fail();
  }
  if (w < 0xFFFF) {
    count = w;
    return true;
  }
  uint32_t d = 0;
  if (!Take(&d, 4)) return fail();
  if (d < 0xFFFFFFFFu) {
    count = d;
    return true;
  }
  uint64_t q = 0;
  if (!Take(&q, 8)) return fail();
  count = q;
  return true;
}

bool RequestReader::ReadString(std::u16string& value) {
  const size_t start = pos_;
  uint64_t count = 0;
  bool wide = false;
  if (!ReadLengthPrefix(count, wide)) return false;
  // Checked before anything is allocated: a huge prefix costs nothing.
  if (count > 0xFFFFFFFFull || (wide ? count * 2 : count) > Remaining()) {
    pos_ = start;
    return false;
  }
  const size_t n = static_cast<size_t>(count);
  try {
    if (wide) {
      std::u16string text(n, u'\0');
      std::memcpy(text.data(), bytes_.data() + pos_, n * 2);
      value = std::move(text);
    } else {
      value = decoder_.Decode(bytes_.subspan(pos_, n));
    }
  } catch (const std::bad_alloc&) {
    pos_ = start;
    return false;
  }
  pos_ += wide ? n * 2 : n;
  return true;
}

}  // namespace calligo
