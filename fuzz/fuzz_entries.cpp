#include "fuzz/fuzz_entries.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/request_run.h"
#include "request/record_readers.h"
#include "request/request_records.h"

namespace calligo::fuzz {
namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

uint32_t WordAt(std::span<const uint8_t> block, size_t offset) {
  uint32_t v = 0;
  std::memcpy(&v, block.data() + offset, sizeof v);
  return v;
}

// True when every byte of `bytes` is `filler`: the first byte, then each
// byte against its neighbour in one library compare.
bool AllFiller(std::span<const uint8_t> bytes, uint8_t filler) {
  if (bytes.empty()) return true;
  return bytes[0] == filler && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0;
}

}  // namespace

void ReadAll(std::span<const uint8_t> bytes) {
  {
    RequestReader reader(bytes);
    RequestRecords records;
    const bool complete = ReadRequest(reader, records);
    if (reader.Position() > bytes.size()) Fail("reader moved past the stream");
    (void)complete;
  }
  {
    RequestReader reader(bytes);
    FontInfo font;
    ReadFontInfo(reader, font);
  }
  {
    RequestReader reader(bytes);
    LayoutInfo layout;
    ReadLayoutInfo(reader, layout);
  }
  {
    RequestReader reader(bytes);
    StyleInfo style;
    ReadStyleInfo(reader, style);
  }
  {
    RequestReader reader(bytes);
    PaintInfo paint;
    ReadPaintInfo(reader, paint);
  }
}

void ServeInBlock(std::span<const uint8_t> bytes) {
  // One buffer for every call, filled with kFiller wherever the last call
  // did not write: no fresh pages per run, and "unchanged" is a cheap check.
  constexpr uint8_t kFiller = 0xA5;
  static std::vector<uint8_t> buffer;
  const size_t size = 8 + bytes.size() + kReplyHeaderBytes + 4 * kReplyRoomPixels;
  if (buffer.size() < size) buffer.assign(size, kFiller);
  const std::span<uint8_t> block(buffer.data(), size);

  const uint32_t status = 0x5EED5EED;
  const uint32_t length = static_cast<uint32_t>(bytes.size());
  std::memcpy(block.data(), &status, 4);
  std::memcpy(block.data() + 4, &length, 4);
  if (!bytes.empty()) std::memcpy(block.data() + 8, bytes.data(), bytes.size());
  const size_t requestEnd = 8 + bytes.size();

  size_t written = requestEnd;
  if (!ServeRequest(block)) {
    if (WordAt(block, 0) != status || WordAt(block, 4) != length ||
        (!bytes.empty() && std::memcmp(block.data() + 8, bytes.data(), bytes.size()) != 0) ||
        !AllFiller(block.subspan(requestEnd), kFiller)) {
      Fail("a request without a reply changed the block");
    }
  } else {
    if (WordAt(block, 0) != kReplyStatusDone) Fail("reply without status 1");
    const uint64_t width = WordAt(block, 4);
    const uint64_t height = WordAt(block, 8);
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
      Fail("reply size out of range");
    }
    const uint64_t count = width * height;
    if (kReplyHeaderBytes + 4 * count > block.size()) Fail("reply larger than the block");
    if (count >= 3 && WordAt(block, 4 * count) != kReplyEndMarker) Fail("end marker missing");
    const size_t replyEnd = kReplyHeaderBytes + 4 * count;
    // Nothing behind the reply may change.
    if (replyEnd < requestEnd) {
      if (std::memcmp(block.data() + replyEnd, bytes.data() + (replyEnd - 8),
                      requestEnd - replyEnd) != 0) {
        Fail("request bytes behind the reply changed");
      }
    }
    if (!AllFiller(block.subspan(std::max(replyEnd, requestEnd)), kFiller)) {
      Fail("bytes behind the reply changed");
    }
    written = std::max(replyEnd, requestEnd);
  }
  std::memset(block.data(), kFiller, written);
}

}  // namespace calligo::fuzz
