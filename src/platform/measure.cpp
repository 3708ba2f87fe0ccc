// Measuring: the bounding box of laid-out text and the cells of character
// ranges, from the same layout that outline building uses.

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "font.h"
#include "graphics.h"
#include "region.h"
#include "string_format.h"
#include "text/text_layout.h"

#include "platform/deadline.h"

namespace calligo::platform {
namespace {

detail::LayoutRequest RequestFor(std::u16string_view text, const Font& font, const RectF& layout,
                                 const StringFormat& format) {
  detail::LayoutRequest req;
  req.text = text;
  req.family = font.Family().Data();
  req.style = font.Style();
  req.emSize = font.EmSize();
  req.rect = layout;
  req.align = format.Align();
  req.vertical = format.IsVertical();
  req.language = format.Language();
  return req;
}

RectF Union(const RectF& a, const RectF& b) {
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const float x1 = std::max(a.Right(), b.Right()), y1 = std::max(a.Bottom(), b.Bottom());
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// The union of the line boxes: the cells as laid out, not the ink.
Status Graphics::MeasureString(std::u16string_view text, const Font& font, const RectF& layout,
                               const StringFormat& format, RectF* boundingBox) const {
  if (boundingBox == nullptr) return Fail(Status::InvalidParameter);
  *boundingBox = {};
  if (!font.IsValid()) return Fail(Status::InvalidParameter);
  std::lock_guard lock(detail::FontLock());
  const detail::TextLayout* laid = detail::CachedLayout(RequestFor(text, font, layout, format));
  if (laid == nullptr) return Fail(Status::InvalidParameter);
  *boundingBox = laid->bounds;
  return Status::Ok;
}

// Each range's region holds one rectangle per line it touches: the union of
// its units' cells on that line. Units without a cell (line breaks, the low
// half of a surrogate pair) add nothing; the part of a range outside the text
// adds nothing either.
Status Graphics::MeasureCharacterRanges(std::u16string_view text, const Font& font,
                                        const RectF& layout, const StringFormat& format,
                                        std::span<Region> regions) const {
  CheckDeadline();
  for (Region& r : regions) r.MakeEmpty();
  const auto ranges = format.Ranges();
  if (regions.size() < ranges.size()) return Fail(Status::InvalidParameter);
  if (!font.IsValid()) return Fail(Status::InvalidParameter);
  std::lock_guard lock(detail::FontLock());
  const detail::TextLayout* laid = detail::CachedLayout(RequestFor(text, font, layout, format));
  if (laid == nullptr) return Fail(Status::InvalidParameter);
  const int64_t n = static_cast<int64_t>(text.size());
  for (size_t i = 0; i < ranges.size(); ++i) {
    int64_t a = ranges[i].first;
    int64_t b = a + static_cast<int64_t>(ranges[i].length);
    if (b < a) std::swap(a, b);
    a = std::clamp<int64_t>(a, 0, n);
    b = std::clamp<int64_t>(b, 0, n);
    std::vector<RectF> rects;
    int32_t lastLine = -1;
    for (int64_t u = a; u < b; ++u) {
      const int32_t line = laid->lineOf[static_cast<size_t>(u)];
      const RectF& cell = laid->cells[static_cast<size_t>(u)];
      if (line < 0 || !(cell.width > 0) || !(cell.height > 0)) continue;
      if (line == lastLine) {
        rects.back() = Union(rects.back(), cell);
      } else {
        rects.push_back(cell);
        lastLine = line;
      }
    }
    regions[i].SetRects(std::move(rects));
  }
  return Status::Ok;
}

Status Graphics::MeasureCharacterCells(std::u16string_view text, const Font& font,
                                       const RectF& layout, const StringFormat& format,
                                       std::vector<RectF>* cells) const {
  if (cells == nullptr) return Fail(Status::InvalidParameter);
  cells->assign(text.size(), RectF{});
  if (!font.IsValid()) return Fail(Status::InvalidParameter);
  std::lock_guard lock(detail::FontLock());
  const detail::TextLayout* laid = detail::CachedLayout(RequestFor(text, font, layout, format));
  if (laid == nullptr) return Fail(Status::InvalidParameter);
  for (size_t u = 0; u < text.size(); ++u) {
    const RectF& cell = laid->cells[u];
    if (laid->lineOf[u] < 0 || !(cell.width > 0) || !(cell.height > 0)) continue;
    // The width and height as a region's bounds compute them, to the last bit.
    (*cells)[u] = {cell.x, cell.y, cell.Right() - cell.x, cell.Bottom() - cell.y};
  }
  return Status::Ok;
}

}  // namespace calligo::platform
