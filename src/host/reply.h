#pragma once
// The reply: the block's pixel area, end marker and header written in the
// final pass, with requests to end the process held meanwhile. The block's
// layout (offsets, status word, end marker) is defined once, in
// calligo/block_layout.h, for the host and its callers alike.

#include <cstddef>
#include <cstdint>
#include <span>

#include "calligo/block_layout.h"
#include "platform/bitmap.h"
#include "render/picture.h"

namespace calligo {

inline constexpr size_t kReplyHeaderBytes = block::kPixelsOffset;
inline constexpr uint32_t kReplyStatusDone = block::kStatusReplied;
inline constexpr uint32_t kReplyEndMarker = block::kEndMarker;
inline constexpr int32_t kMinRequestLength = block::kMinRequestLength;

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

// Memory this process owns: nothing to reserve, nothing can change it.
class OwnMemory final : public ReplyBlock {
 public:
  explicit OwnMemory(std::span<uint8_t> bytes) : bytes_(bytes) {}
  std::span<uint8_t> Bytes() const override { return bytes_; }

 private:
  std::span<uint8_t> bytes_;
};

// Room for the header and width * height pixels in a block of `blockSize`
// bytes, without overflow.
bool ReplyFits(size_t blockSize, int64_t width, int64_t height);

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
// into the reply's pixel area there (render::Picture::Write, straight), each
// reply byte written once and nothing allocated.
bool FinishReply(ReplyBlock& block, const render::Picture& picture);

// Writes status, size, pixels and end marker (FinishReply on memory this
// process owns), or nothing at all when the block cannot hold 12 + 4*W*H
// bytes. The status word is written last.
bool WriteReply(std::span<uint8_t> block, const platform::Bitmap& bitmap);

}  // namespace calligo
