#pragma once
// The shared block between a caller and calligo-host, the one definition
// both sides use. All words are little-endian.
//
//   on input   0: status (anything but 1; the host does not read it)
//              4: request length L (signed; L <= kMinRequestLength is refused)
//              8: L bytes of request stream
//   on output  0: status kStatusReplied, written last
//              4: width W        8: height H
//             12: W*H straight 0xAARRGGBB pixels, rows top down, no padding
//   and the end marker 0xFFFFFFFF at byte offset 4*W*H, which is inside the
//   pixels: it replaces the pixel with index W*H-3. When W*H < 3 the offset
//   would fall on the header and the marker is left out.
// A block too small for 12 + 4*W*H bytes gets no reply at all.

#include <cstddef>
#include <cstdint>

namespace calligo::block {

inline constexpr size_t kStatusOffset = 0;
inline constexpr size_t kRequestLengthOffset = 4;
inline constexpr size_t kRequestOffset = 8;
inline constexpr size_t kWidthOffset = 4;
inline constexpr size_t kHeightOffset = 8;
inline constexpr size_t kPixelsOffset = 12;  // also the size of the reply header

inline constexpr uint32_t kStatusReplied = 1;
inline constexpr uint32_t kEndMarker = 0xFFFFFFFF;
// A request length must exceed this for the stream to be read.
inline constexpr int32_t kMinRequestLength = 10;

// Bytes a reply of `pixelCount` pixels occupies from the start of the block.
constexpr uint64_t ReplyBytes(uint64_t pixelCount) { return kPixelsOffset + 4 * pixelCount; }

// Whether the reply carries the end marker, and where.
constexpr bool HasEndMarker(uint64_t pixelCount) { return pixelCount >= 3; }
constexpr uint64_t EndMarkerOffset(uint64_t pixelCount) { return 4 * pixelCount; }

static_assert(EndMarkerOffset(3) == kPixelsOffset, "W*H == 3: the marker covers pixel 0");

}  // namespace calligo::block
