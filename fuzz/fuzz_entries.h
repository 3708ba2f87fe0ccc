#pragma once
// The two roads the fuzz targets drive, kept apart from libFuzzer so that the
// regular tests can replay saved inputs through exactly the same code.

#include <cstddef>
#include <cstdint>
#include <span>

namespace calligo::fuzz {

// The request reader and every record reader on the raw bytes: the whole
// request, then each record on its own from the first byte.
void ReadAll(std::span<const uint8_t> bytes);

// The bytes as the request stream of a block with room for a reply of
// kReplyRoomPixels pixels, served as the host serves it. Aborts when a reply
// does not fit the block, has the wrong shape, or a failed request changed
// any byte of the block.
void ServeInBlock(std::span<const uint8_t> bytes);

// The reply room of ServeInBlock: a bounded canvas keeps every run quick
// while the pixel budget and block checks still get exercised.
inline constexpr size_t kReplyRoomPixels = size_t{1} << 18;

}  // namespace calligo::fuzz
