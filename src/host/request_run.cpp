#include "host/request_run.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include <pthread.h>
#include <signal.h>

#include "engine/lum_text_base.h"
#include "platform/checked.h"
#include "platform/platform.h"
#include "render/picture.h"
#include "request/request_records.h"

namespace calligo {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the block's words are little-endian and written by plain copies");

bool IsWhiteSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::u16string Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsWhiteSpace(s[b])) ++b;
  while (e > b && IsWhiteSpace(s[e - 1])) --e;
  return std::u16string(s.substr(b, e - b));
}

void PutWord(std::span<uint8_t> block, size_t offset, uint32_t value) {
  std::memcpy(block.data() + offset, &value, sizeof value);
}

// The request read and the engine run up to the measured canvas; then
// `paint(engine, preparedText, width, height)`, called only once the whole
// request is read and the canvas size is known and within `maxPixels`, and
// its answer. False without a call when the stream is short or the size is
// not usable.
template <typename Paint>
bool RunEngine(std::span<const uint8_t> stream, int64_t maxPixels, Paint paint) {
  platform::Startup();

  // Declared in stream order; released in reverse after the engine. The
  // records own copies of everything read: the stream is not looked at again.
  RequestRecords records;
  {
    RequestReader reader(stream);
    if (!ReadRequest(reader, records)) return false;
  }

  CLumTextBase engine;
  engine.SetAffixes(records.prefix, records.suffix);
  engine.SetRequest(records.text, &records.fontInfo, &records.styleInfo, &records.layoutInfo);

  // Whole text is laid out horizontally; vertical whole text reverses its lines.
  LayoutInfo& layout = records.layoutInfo;
  const int32_t requestedVertical = layout.vertical;
  if (layout.wholeText != 0) layout.vertical = 0;

  std::u16string prepared = engine.PrepareText();
  if (layout.wholeText != 0 && requestedVertical != 0) prepared = ReverseLineOrder(prepared);

  engine.MeasureCanvas(prepared);
  const int32_t width = engine.canvasWidth;
  const int32_t height = engine.canvasHeight;

  if (width <= 0 || height <= 0 || int64_t{width} * int64_t{height} > maxPixels) return false;
  return paint(engine, std::move(prepared), width, height);
}

// The request run with the bitmap made by `makeBitmap(width, height)` and
// painted by Render.
template <typename MakeBitmap>
std::optional<platform::Bitmap> RunRequest(std::span<const uint8_t> stream, int64_t maxPixels,
                                           MakeBitmap makeBitmap) {
  std::optional<platform::Bitmap> bitmap;
  RunEngine(stream, maxPixels,
            [&](CLumTextBase& engine, std::u16string prepared, int32_t width, int32_t height) {
              bitmap = makeBitmap(width, height);
              engine.Render(std::move(prepared), bitmap ? &*bitmap : nullptr);
              return bitmap.has_value();
            });
  return bitmap;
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
  if (pixelCount >= 3) PutWord(block, static_cast<size_t>(4 * pixelCount), kReplyEndMarker);
  PutWord(block, 8, height);
  PutWord(block, 4, width);
  PutWord(block, 0, kReplyStatusDone);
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

std::vector<std::u16string> SplitAtDelimiter(std::u16string_view text,
                                             std::u16string_view delimiter) {
  std::vector<std::u16string> pieces;
  if (!delimiter.empty()) {
    for (size_t p = text.find(delimiter); p != std::u16string_view::npos;
         p = text.find(delimiter)) {
      pieces.push_back(Trim(text.substr(0, p)));
      text.remove_prefix(p + delimiter.size());
    }
  }
  pieces.emplace_back(text);
  return pieces;
}

std::u16string ReverseLineOrder(std::u16string_view preparedText) {
  // The closing CR ends the text, not its last line: kept, it would stand
  // before the CR LF behind that line once the lines are reversed, and break
  // the text a second time there (an empty line).
  if (!preparedText.empty() && preparedText.back() == u'\r') preparedText.remove_suffix(1);
  const std::vector<std::u16string> pieces = SplitAtDelimiter(preparedText, u"\r\n");
  std::u16string out;
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    out += *it;
    out += u"\r\n";
  }
  return out;
}

std::optional<platform::Bitmap> RenderRequest(std::span<const uint8_t> stream, int64_t maxPixels) {
  return RunRequest(stream, maxPixels, [](int32_t width, int32_t height) {
    return platform::Bitmap::Create(width, height);
  });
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
  if (bytes.size() < 8) return false;
  int32_t length = 0;
  std::memcpy(&length, bytes.data() + 4, sizeof length);
  if (length <= kMinRequestLength) return false;
  // A length beyond the block is read only as far as the block goes.
  const size_t available = bytes.size() - 8;
  const std::span<const uint8_t> stream =
      bytes.subspan(8, std::min(static_cast<size_t>(length), available));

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
  RunEngine(stream, maxPixels,
            [&](CLumTextBase& engine, std::u16string prepared, int32_t width, int32_t height) {
              if (!ReplyFits(bytes.size(), width, height)) return false;
              const size_t replyBytes = kReplyHeaderBytes + static_cast<size_t>(width) *
                                                                static_cast<size_t>(height) * 4;
              if (!block.Reserve(replyBytes)) return false;
              const render::Picture picture =
                  render::RenderPicture(engine, std::move(prepared), width, height);
              served = picture.Complete() && FinishReply(block, picture);
              return served;
            });
  return served;
}

bool ServeRequest(std::span<uint8_t> block) {
  OwnMemory memory(block);
  return ServeRequest(memory);
}

std::optional<RenderedImage> RenderRequestInProcess(std::span<const uint8_t> stream) {
  std::optional<RenderedImage> image;
  RunEngine(stream, platform::kMaxBitmapPixels,
            [&](CLumTextBase& engine, std::u16string prepared, int32_t width, int32_t height) {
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
            });
  return image;
}

}  // namespace calligo
