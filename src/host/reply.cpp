#include "host/reply.h"

#include <bit>
#include <cstring>

#include <pthread.h>
#include <signal.h>

namespace calligo {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the block's words are little-endian and written by plain copies");

void PutWord(std::span<uint8_t> block, size_t offset, uint32_t value) {
  std::memcpy(block.data() + offset, &value, sizeof value);
}

// The end marker and the header, status word last.
void WriteReplyFrame(std::span<uint8_t> block, uint32_t width, uint32_t height) {
  const uint64_t pixelCount = uint64_t{width} * uint64_t{height};
  if (block::HasEndMarker(pixelCount)) {
    PutWord(block, static_cast<size_t>(block::EndMarkerOffset(pixelCount)), block::kEndMarker);
  }
  PutWord(block, block::kHeightOffset, height);
  PutWord(block, block::kWidthOffset, width);
  PutWord(block, block::kStatusOffset, block::kStatusReplied);
}

// Holds every asynchronous signal (requests to end, the deadline's alarm)
// for as long as it lives; faults (SIGBUS, SIGSEGV, ...) stay deliverable,
// as holding them would not stop them. Held signals arrive when it goes.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigfillset(&held);
    for (int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) {
      sigdelset(&held, fault);
    }
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

// The final pass for a width x height picture whose pixels `writePixels`
// puts into the reply's pixel area: pixels, then marker and header, status
// word last, with requests to end the process held throughout.
template <typename WritePixels>
bool FinishReplyWith(ReplyBlock& block, int64_t width, int64_t height, WritePixels writePixels) {
  const std::span<uint8_t> bytes = block.Bytes();
  if (!ReplyFits(bytes.size(), width, height)) return false;
  const size_t pixelBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;

  const HeldSignals held;
  if (!block.Intact()) return false;
  writePixels(bytes.subspan(kReplyHeaderBytes, pixelBytes));
  // A block shrunk and grown back while the pixels went in has lost some of
  // them: no status word for a torn picture.
  if (!block.Intact()) return false;
  WriteReplyFrame(bytes, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  return true;
}

}  // namespace

bool ReplyFits(size_t blockSize, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return false;
  const uint64_t pixelCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (pixelCount > (UINT64_MAX - kReplyHeaderBytes) / 4) return false;
  return kReplyHeaderBytes + 4 * pixelCount <= blockSize;
}

void WriteFinalPicture(const platform::Bitmap& canvas, std::span<uint8_t> replyPixels) {
  const size_t count = static_cast<size_t>(canvas.Width()) * static_cast<size_t>(canvas.Height());
  if (canvas.Pixels() == nullptr || replyPixels.size() < count * 4) return;
  const uint32_t* const source = canvas.Pixels();
  uint8_t* const dest = replyPixels.data();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t premultiplied = source[i];
    const uint32_t alpha = premultiplied >> 24;
    const uint32_t straight = alpha == 255 ? premultiplied
                              : alpha == 0 ? 0x00FFFFFFu
                                           : platform::Unpremultiply(premultiplied);
    std::memcpy(dest + 4 * i, &straight, sizeof straight);
  }
}

bool FinishReply(ReplyBlock& block, const platform::Bitmap& canvas) {
  return FinishReplyWith(block, canvas.Width(), canvas.Height(),
                         [&](std::span<uint8_t> pixels) { WriteFinalPicture(canvas, pixels); });
}

bool FinishReply(ReplyBlock& block, const render::Picture& picture) {
  return FinishReplyWith(block, picture.Width(), picture.Height(), [&](std::span<uint8_t> pixels) {
    picture.Write(pixels.data(), static_cast<size_t>(picture.Width()) * 4, PixelForm::kStraight);
  });
}

bool WriteReply(std::span<uint8_t> block, const platform::Bitmap& bitmap) {
  OwnMemory memory(block);
  return FinishReply(memory, bitmap);
}

}  // namespace calligo
