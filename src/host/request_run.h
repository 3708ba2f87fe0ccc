#pragma once
// One request, from the shared block to the reply. The host process and the
// in-process road of the command share this code.
//
// Block layout (little-endian words):
//   on input   0: status (not read)   4: request length L   8: L bytes of request stream
//   on output  0: status 1            4: width W            8: height H
//             12: W*H straight ARGB pixels, rows top down without padding
//              and the end marker 0xFFFFFFFF at byte offset 4*W*H, i.e. over
//              the pixel with index W*H-3 (left out when W*H < 3, where it
//              would fall on the header).
// A request that fails in any way leaves the whole block untouched.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"

namespace calligo {

inline constexpr size_t kReplyHeaderBytes = 12;
inline constexpr uint32_t kReplyStatusDone = 1;
inline constexpr uint32_t kReplyEndMarker = 0xFFFFFFFF;
// A request length must exceed this for the stream to be read.
inline constexpr int32_t kMinRequestLength = 10;

// A rendered picture in straight ARGB, row by row.
struct RenderedImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

// Reads the request stream and runs the engine: SetAffixes, SetRequest,
// PrepareText (with the whole-text handling), MeasureCanvas, then Render into
// a bitmap of the canvas size. No bitmap is made when the canvas has no area
// or holds more than `maxPixels`; Render is called all the same and draws
// nothing. nullopt when the stream is short or there is no bitmap.
std::optional<platform::Bitmap> RenderRequest(std::span<const uint8_t> stream, int64_t maxPixels);

// Serves the request held in `block` and writes the reply into it. True when
// a reply was written; false leaves every byte of the block as it was.
bool ServeRequest(std::span<uint8_t> block);

// The same run on a request stream in memory, without a block.
std::optional<RenderedImage> RenderRequestInProcess(std::span<const uint8_t> stream);

// Writes status, size, pixels and end marker, or nothing at all when the block
// cannot hold 12 + 4*W*H bytes. The status word is written last.
bool WriteReply(std::span<uint8_t> block, const platform::Bitmap& bitmap);

// Splits at every occurrence of `delimiter`; each piece before a delimiter is
// trimmed of white space, the piece after the last one is kept as it is.
// Empty pieces stay. A text without the delimiter gives one piece.
std::vector<std::u16string> SplitAtDelimiter(std::u16string_view text,
                                             std::u16string_view delimiter);

// Whole-text vertical requests are laid out horizontally with their lines in
// reverse order: the prepared text's CR LF pieces, last first, each followed
// by CR LF. The prepared text's closing CR is taken off first.
std::u16string ReverseLineOrder(std::u16string_view preparedText);

}  // namespace calligo
