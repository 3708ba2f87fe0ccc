#pragma once
// One request, from the shared block to the reply. The host process and the
// in-process road of the command share this code.
//
// The block's layout (offsets, status word, end marker) is defined once, in
// calligo/block_layout.h, for the host and its callers alike.
// A request that fails in any way leaves the whole block untouched.
// Nothing is written into the block before the final pass, so a run that
// ends early for any reason (a signal, the deadline, no memory) leaves it so too.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calligo/block_layout.h"
#include "engine/text_preparation.h"  // SplitAtDelimiter, ReverseLineOrder
#include "platform/bitmap.h"
#include "render/picture.h"

namespace calligo {

inline constexpr size_t kReplyHeaderBytes = block::kPixelsOffset;
inline constexpr uint32_t kReplyStatusDone = block::kStatusReplied;
inline constexpr uint32_t kReplyEndMarker = block::kEndMarker;
inline constexpr int32_t kMinRequestLength = block::kMinRequestLength;

// A rendered picture in straight ARGB, row by row.
struct RenderedImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

// Reads the request stream and runs the whole road (render/request_road.h)
// into a bitmap of the canvas size. No bitmap is made when the canvas has no area
// or holds more than `maxPixels`; Render is called all the same and draws
// nothing. nullopt when the stream is short or there is no bitmap.
std::optional<platform::Bitmap> RenderRequest(std::span<const uint8_t> stream, int64_t maxPixels);

// Memory that a reply is written into. Beyond the bytes, a block that other
// processes share answers two questions that plain memory never has to.
class ReplyBlock {
 public:
  virtual ~ReplyBlock() = default;
  virtual std::span<uint8_t> Bytes() const = 0;
  // Makes the first `bytes` bytes safe to write (backed by memory), without
  // changing them; false when that cannot be done. Called once the canvas
  // size is known, before anything is painted.
  virtual bool Reserve(size_t bytes) {
    (void)bytes;
    return true;
  }
  // False once the block changed under the run in a way that may have lost
  // part of what was written (shrunk, even if grown back).
  virtual bool Intact() const { return true; }
};

// Serves the request held in `block` and writes the reply into it. True when
// a reply was written; false leaves every byte of the block as it was. The
// layers are painted in memory of the process's own (render::Picture); the
// block is written only by the final pass (FinishReply), once every layer is
// complete, which composites them band by band straight into the reply.
bool ServeRequest(ReplyBlock& block);
// The same on memory that this process owns.
bool ServeRequest(std::span<uint8_t> block);

// The final pass: writes the finished canvas (premultiplied ARGB) into the
// reply's pixel area `replyPixels` (4 * W * H bytes, rows without padding),
// converted to straight ARGB on the way. It reads the canvas and writes each
// reply byte once, and allocates nothing.
void WriteFinalPicture(const platform::Bitmap& canvas, std::span<uint8_t> replyPixels);

// Writes the whole reply for the finished `canvas` into `block`: pixels
// (WriteFinalPicture), end marker, size, status word last. Requests to end
// the process (SIGTERM, SIGINT, SIGHUP and the like, the deadline's SIGALRM)
// that arrive meanwhile are held until it returns, so only SIGKILL or a fault
// can cut it short, and then before the status word is written. False, with
// the block as it was, when the block cannot hold the reply or is no longer
// intact before the pixels are written; false without a status word when the
// block lost pages while they were written.
bool FinishReply(ReplyBlock& block, const platform::Bitmap& canvas);
// The same for a picture kept for its final pass: its layers are composited
// into the reply's pixel area there (render::Picture::WriteStraight), each
// reply byte written once and nothing allocated.
bool FinishReply(ReplyBlock& block, const render::Picture& picture);

// The same run on a request stream in memory, without a block.
std::optional<RenderedImage> RenderRequestInProcess(std::span<const uint8_t> stream);

// Writes status, size, pixels and end marker (FinishReply on memory this
// process owns), or nothing at all when the block cannot hold 12 + 4*W*H
// bytes. The status word is written last.
bool WriteReply(std::span<uint8_t> block, const platform::Bitmap& bitmap);

}  // namespace calligo
