#include "host/request_run.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

#include "engine/lum_text_base.h"
#include "platform/checked.h"
#include "platform/platform.h"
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

// The request run with the bitmap made by `makeBitmap(width, height)`, called
// only once the whole request is read and the canvas size is known and within
// `maxPixels`.
template <typename MakeBitmap>
std::optional<platform::Bitmap> RunRequest(std::span<const uint8_t> stream, int64_t maxPixels,
                                           MakeBitmap makeBitmap) {
  platform::Startup();

  // Declared in stream order; released in reverse after the engine. The
  // records own copies of everything read: the stream is not looked at again.
  RequestRecords records;
  {
    RequestReader reader(stream);
    if (!ReadRequest(reader, records)) return std::nullopt;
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

  std::optional<platform::Bitmap> bitmap;
  if (width > 0 && height > 0 && int64_t{width} * int64_t{height} <= maxPixels) {
    bitmap = makeBitmap(width, height);
  }
  engine.Render(std::move(prepared), bitmap ? &*bitmap : nullptr);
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

// Clears the first `bytes` bytes of the reply's pixel area. In a mapped
// block the pages are first made present in one call: taking one fault per
// 4 KiB page as the clearing reaches it costs about twice as much. Where the
// call is not available or the block is not page-aligned memory, the
// clearing faults the pages in by itself.
void ClearReplyArea(std::span<uint8_t> block, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize > 0) {
    const uintptr_t page = static_cast<uintptr_t>(pageSize);
    const uintptr_t start = reinterpret_cast<uintptr_t>(block.data());
    if (start % page == 0) {
      const size_t used = kReplyHeaderBytes + bytes;
      madvise(block.data(), (used + page - 1) / page * page, MADV_POPULATE_WRITE);
    }
  }
#endif
  std::memset(block.data() + kReplyHeaderBytes, 0, bytes);
}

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

bool WriteReply(std::span<uint8_t> block, const platform::Bitmap& bitmap) {
  const int64_t width = bitmap.Width();
  const int64_t height = bitmap.Height();
  if (!ReplyFits(block.size(), width, height)) return false;

  // Pixels and marker first, header after, status word last: a reply that is
  // cut short never carries status 1.
  bitmap.CopyStraightArgb(block.data() + kReplyHeaderBytes, static_cast<size_t>(width) * 4);
  WriteReplyFrame(block, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  return true;
}

bool ServeRequest(std::span<uint8_t> block) {
  if (block.size() < 8) return false;
  int32_t length = 0;
  std::memcpy(&length, block.data() + 4, sizeof length);
  if (length <= kMinRequestLength) return false;
  // A length beyond the block is read only as far as the block goes.
  const size_t available = block.size() - 8;
  const std::span<const uint8_t> stream =
      block.subspan(8, std::min(static_cast<size_t>(length), available));

  const int64_t maxPixels =
      block.size() < kReplyHeaderBytes
          ? 0
          : std::min<int64_t>(static_cast<int64_t>((block.size() - kReplyHeaderBytes) / 4),
                              platform::kMaxBitmapPixels);

  // The canvas is drawn straight into the reply's pixel area, which starts
  // 4-byte aligned in the page-aligned mapped block; a block elsewhere that
  // leaves it unaligned takes the road through a separate bitmap. Until the canvas size is known
  // nothing is written; from then on the reply is always completed. The area
  // is cleared first: it holds the request and whatever else the caller left.
  uint8_t* const replyArea = block.data() + kReplyHeaderBytes;
  if (reinterpret_cast<uintptr_t>(replyArea) % alignof(uint32_t) != 0) {
    const std::optional<platform::Bitmap> separate = RenderRequest(stream, maxPixels);
    return separate && WriteReply(block, *separate);
  }
  uint32_t* const replyPixels = reinterpret_cast<uint32_t*>(replyArea);
  std::optional<platform::Bitmap> bitmap =
      RunRequest(stream, maxPixels, [&](int32_t width, int32_t height) {
        std::optional<platform::Bitmap> wrapped;
        if (ReplyFits(block.size(), width, height)) {
          wrapped = platform::Bitmap::Wrap(replyPixels, width, height);
          if (wrapped) {
            ClearReplyArea(block, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
          }
        }
        return wrapped;
      });
  if (!bitmap) return false;

  // Premultiplied to straight ARGB in place, then marker and header.
  const size_t pixelCount =
      static_cast<size_t>(bitmap->Width()) * static_cast<size_t>(bitmap->Height());
  uint32_t* const pixels = bitmap->Pixels();
  for (size_t i = 0; i < pixelCount; ++i) {
    const uint32_t alpha = pixels[i] >> 24;
    if (alpha == 255) continue;
    pixels[i] = alpha == 0 ? 0x00FFFFFFu : platform::Unpremultiply(pixels[i]);
  }
  WriteReplyFrame(block, static_cast<uint32_t>(bitmap->Width()),
                  static_cast<uint32_t>(bitmap->Height()));
  return true;
}

std::optional<RenderedImage> RenderRequestInProcess(std::span<const uint8_t> stream) {
  std::optional<platform::Bitmap> bitmap = RenderRequest(stream, platform::kMaxBitmapPixels);
  if (!bitmap) return std::nullopt;
  RenderedImage image;
  image.width = bitmap->Width();
  image.height = bitmap->Height();
  image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  bitmap->CopyStraightArgb(reinterpret_cast<uint8_t*>(image.pixels.data()),
                           static_cast<size_t>(image.width) * 4);
  return image;
}

}  // namespace calligo
