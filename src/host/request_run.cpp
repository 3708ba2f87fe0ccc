#include "host/request_run.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include <pthread.h>
#include <signal.h>

#include "platform/checked.h"
#include "platform/platform.h"
#include "render/picture.h"
#include "render/request_road.h"
#include "request/request_records.h"

namespace calligo {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the block's words are little-endian and written by plain copies");

void PutWord(std::span<uint8_t> block, size_t offset, uint32_t value) {
  std::memcpy(block.data() + offset, &value, sizeof value);
}

// Reads the request stream; false when it is short. Then the whole road
// (render/request_road.h) with `step`, which is either how the canvas bitmap
// is made or how the canvas is painted.
template <typename Step>
auto RunRequest(std::span<const uint8_t> stream, int64_t maxPixels, const Step& step)
    -> decltype(RunRequestRoad(std::declval<RequestRecords&>(), maxPixels, step)) {
  platform::Startup();

  // The records own copies of everything read: the stream is not looked at
  // again. They outlive the engine, which the road makes and releases.
  RequestRecords records;
  {
    RequestReader reader(stream);
    if (!ReadRequest(reader, records)) return {};
  }
  return RunRequestRoad(records, maxPixels, step);
}

// Room for the header and width * height pixels in a block of `blockSize`
// bytes, without overflow.
bool ReplyFits(size_t blockSize, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return false;
  const uint64_t pixelCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (pixelCount > (UINT64_MAX - kReplyHeaderBytes) / 4) return false;
  return kReplyHeaderBytes + 4 * pixelCount <= blockSize;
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

// Memory this process owns: nothing to reserve, nothing can change it.
class OwnMemory final : public ReplyBlock {
 public:
  explicit OwnMemory(std::span<uint8_t> bytes) : bytes_(bytes) {}
  std::span<uint8_t> Bytes() const override { return bytes_; }

 private:
  std::span<uint8_t> bytes_;
};

}  // namespace

std::optional<platform::Bitmap> RenderRequest(std::span<const uint8_t> stream, int64_t maxPixels) {
  return RunRequest(stream, maxPixels, MakeBitmap([](int32_t width, int32_t height) {
                      return platform::Bitmap::Create(width, height);
                    }));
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

namespace {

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

bool FinishReply(ReplyBlock& block, const platform::Bitmap& canvas) {
  return FinishReplyWith(block, canvas.Width(), canvas.Height(),
                         [&](std::span<uint8_t> pixels) { WriteFinalPicture(canvas, pixels); });
}

bool FinishReply(ReplyBlock& block, const render::Picture& picture) {
  return FinishReplyWith(block, picture.Width(), picture.Height(), [&](std::span<uint8_t> pixels) {
    picture.WriteStraight(pixels.data(), static_cast<size_t>(picture.Width()) * 4);
  });
}

bool WriteReply(std::span<uint8_t> block, const platform::Bitmap& bitmap) {
  OwnMemory memory(block);
  return FinishReply(memory, bitmap);
}

bool ServeRequest(ReplyBlock& block) {
  const std::span<uint8_t> bytes = block.Bytes();
  if (bytes.size() < block::kRequestOffset) return false;
  int32_t length = 0;
  std::memcpy(&length, bytes.data() + block::kRequestLengthOffset, sizeof length);
  if (length <= kMinRequestLength) return false;
  // A length beyond the block is read only as far as the block goes.
  const size_t available = bytes.size() - block::kRequestOffset;
  const std::span<const uint8_t> stream =
      bytes.subspan(block::kRequestOffset, std::min(static_cast<size_t>(length), available));

  const int64_t maxPixels =
      bytes.size() < kReplyHeaderBytes
          ? 0
          : std::min<int64_t>(static_cast<int64_t>((bytes.size() - kReplyHeaderBytes) / 4),
                              platform::kMaxBitmapPixels);

  // The layers live in memory of the process's own, so the block keeps the
  // request until the final pass, which composites them straight into the
  // reply. The reply area is reserved as soon as the canvas size is known: a
  // block that cannot back the reply fails before anything is painted. A
  // picture that memory ran out for gets no reply.
  bool served = false;
  RunRequest(stream, maxPixels,
             PaintCanvas([&](CLumTextBase& engine, std::u16string prepared, int32_t width,
                             int32_t height) {
              if (!ReplyFits(bytes.size(), width, height)) return false;
              const size_t replyBytes = kReplyHeaderBytes + static_cast<size_t>(width) *
                                                                static_cast<size_t>(height) * 4;
              if (!block.Reserve(replyBytes)) return false;
              const render::Picture picture =
                  render::RenderPicture(engine, std::move(prepared), width, height);
              served = picture.Complete() && FinishReply(block, picture);
              return served;
            }));
  return served;
}

bool ServeRequest(std::span<uint8_t> block) {
  OwnMemory memory(block);
  return ServeRequest(memory);
}

std::optional<RenderedImage> RenderRequestInProcess(std::span<const uint8_t> stream) {
  std::optional<RenderedImage> image;
  RunRequest(stream, platform::kMaxBitmapPixels,
             PaintCanvas([&](CLumTextBase& engine, std::u16string prepared, int32_t width,
                             int32_t height) {
              const render::Picture picture =
                  render::RenderPicture(engine, std::move(prepared), width, height);
              if (!picture.Complete()) return false;
              image.emplace();
              image->width = width;
              image->height = height;
              image->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
              picture.WriteStraight(reinterpret_cast<uint8_t*>(image->pixels.data()),
                                    static_cast<size_t>(width) * 4);
              return true;
            }));
  return image;
}

}  // namespace calligo
