#include "host/request_run.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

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
  const std::vector<std::u16string> pieces = SplitAtDelimiter(preparedText, u"\r\n");
  std::u16string out;
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    out += *it;
    out += u"\r\n";
  }
  return out;
}

std::optional<platform::Bitmap> RenderRequest(std::span<const uint8_t> stream, int64_t maxPixels) {
  platform::Startup();

  // Declared in stream order; released in reverse after the engine.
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
    bitmap = platform::Bitmap::Create(width, height);
  }
  engine.Render(std::move(prepared), bitmap ? &*bitmap : nullptr);
  return bitmap;
}

bool WriteReply(std::span<uint8_t> block, const platform::Bitmap& bitmap) {
  const int64_t width = bitmap.Width();
  const int64_t height = bitmap.Height();
  if (width <= 0 || height <= 0) return false;
  const uint64_t pixelCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (pixelCount > (UINT64_MAX - kReplyHeaderBytes) / 4) return false;
  const uint64_t needed = kReplyHeaderBytes + 4 * pixelCount;
  if (needed > block.size()) return false;

  // Pixels and marker first, header after, status word last: a reply that is
  // cut short never carries status 1.
  bitmap.CopyStraightArgb(block.data() + kReplyHeaderBytes, static_cast<size_t>(width) * 4);
  if (pixelCount >= 3) PutWord(block, static_cast<size_t>(4 * pixelCount), kReplyEndMarker);
  PutWord(block, 8, static_cast<uint32_t>(height));
  PutWord(block, 4, static_cast<uint32_t>(width));
  PutWord(block, 0, kReplyStatusDone);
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
  std::optional<platform::Bitmap> bitmap = RenderRequest(stream, maxPixels);
  return bitmap && WriteReply(block, *bitmap);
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
