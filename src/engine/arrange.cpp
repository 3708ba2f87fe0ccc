#include "engine/arrange.h"
#include "engine/word_wrap.h"

#include <algorithm>
#include <optional>

#include "engine/text_preparation.h"
#include "calligo/utf16.h"

namespace calligo {

using platform::IsEmptyBox;
using platform::RectF;

namespace {

// The low half of a surrogate pair is measured as part of its high half and
// holds no character of its own (utf16::IsTrailingHalf).
using utf16::IsTrailingHalf;

float Along(const RectF& r, bool vertical) { return vertical ? r.y : r.x; }
float Extent(const RectF& r, bool vertical) { return vertical ? r.height : r.width; }
void SetAlong(RectF& r, bool vertical, float v) { (vertical ? r.y : r.x) = v; }

enum class Placement { kNear, kCenter, kFar };

// The line walk shared by every arrangement. Boxes are visited in text order;
// empty ones are passed over untouched. A line starts wherever the line key
// (the bottom edge in horizontal text, X in vertical text) differs exactly
// from the previous box's. Each box moves along its line by its place times
// the character spacing (shifted for centre and far alignment by its line's
// length) and across by the line spacing times the line index.
void WalkLines(CharBoxList& boxes, std::u16string_view text, RectF& bounds, size_t n,
               const LayoutInfo& layout, Placement placement) {
  n = std::min(n, boxes.size());
  const bool vertical = layout.vertical != 0;
  const float s = static_cast<float>(layout.charSpacing);
  const float ls = static_cast<float>(layout.lineSpacing);

  std::vector<int32_t> lengths;
  if (placement != Placement::kNear) lengths = LineLengths(text.substr(0, std::min(n, text.size())));
  size_t cursor = 0;

  // No line before the first non-empty box: it always starts one, whatever
  // its key, so a key that happens to be 0.0 is not taken for a line before it.
  std::optional<float> lineKey;
  int32_t lineIndex = 0;
  int32_t place = 0;  // p for near, q for centre, r for far

  for (size_t i = 0; i < n; ++i) {
    RectF& box = boxes[i];
    if (IsEmptyBox(box)) continue;
    const float key = vertical ? box.x : box.y + box.height;
    const bool startsLine = !lineKey.has_value() || key != *lineKey;
    if (startsLine) {
      lineKey = key;
      if (i != 0) {
        ++lineIndex;
        if (cursor + 1 < lengths.size()) ++cursor;
      }
    }

    float along = 0;
    switch (placement) {
      case Placement::kNear:
        if (startsLine) place = 0;
        along = s * static_cast<float>(place);
        ++place;
        break;
      case Placement::kCenter: {
        place = startsLine ? 0 : place + 1;
        const int32_t a = lengths.empty() ? 0 : lengths[cursor];
        along = (static_cast<float>(1 - a) * 0.5f + static_cast<float>(place)) * s;
        break;
      }
      case Placement::kFar: {
        place = startsLine ? 1 : place + 1;
        const int32_t a = lengths.empty() ? 0 : lengths[cursor];
        along = static_cast<float>(place - a) * s;
        break;
      }
    }

    const float across = ls * static_cast<float>(lineIndex);
    if (vertical) {
      box.y += along;
      box.x -= across;
    } else {
      box.x += along;
      box.y += across;
    }
    UnionRect(bounds, box);
  }
}

struct Line {
  std::vector<size_t> boxes;  // indices into the box list, in text order
  bool justify = false;
};

// Sets each line's boxes one after the other with an equal gap so that the
// line spans `frame` from the start of its first box to the end of its last.
// Lines not marked for stretching (justify only) take the character spacing
// as their gap. The bounds are rebuilt over the boxes of the lines.
void StretchLines(CharBoxList& boxes, const std::vector<Line>& lines, float frame,
                  bool stretchAll, RectF& bounds, const LayoutInfo& layout) {
  const bool vertical = layout.vertical != 0;
  bounds = RectF{};
  for (const Line& line : lines) {
    if (line.boxes.empty()) continue;
    float gap = static_cast<float>(layout.charSpacing);
    if (stretchAll || line.justify) {
      float sum = 0;
      for (size_t idx : line.boxes) sum += Extent(boxes[idx], vertical);
      const size_t m = line.boxes.size();
      gap = (frame - sum) / static_cast<float>(m > 1 ? m - 1 : 1);
    }
    float end = 0;
    for (size_t j = 0; j < line.boxes.size(); ++j) {
      RectF& box = boxes[line.boxes[j]];
      if (j != 0) SetAlong(box, vertical, end + gap);
      end = Along(box, vertical) + Extent(box, vertical);
      UnionRect(bounds, box);
    }
  }
}

// The length each stretched line spans: the box's along-length in fit mode 2,
// else the extent of the first placement's bounds.
float FrameLength(const RectF& bounds, const LayoutInfo& layout) {
  const bool vertical = layout.vertical != 0;
  if (layout.fitMode == 2) return (vertical ? layout.boxHeight : layout.boxWidth) * 10.0f;
  return vertical ? bounds.height : bounds.width;
}

}  // namespace

bool UnionRect(RectF& bounds, const RectF& box) {
  if (box.x < bounds.x) {
    bounds.width += bounds.x - box.x;
    bounds.x = box.x;
  }
  if (box.y < bounds.y) {
    bounds.height += bounds.y - box.y;
    bounds.y = box.y;
  }
  if (box.x + box.width > bounds.x + bounds.width) bounds.width = box.x + box.width - bounds.x;
  if (box.y + box.height > bounds.y + bounds.height) bounds.height = box.y + box.height - bounds.y;
  return true;
}

std::vector<int32_t> LineLengths(std::u16string_view text) {
  std::vector<int32_t> lengths;
  const size_t n = text.size();
  size_t start = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (text[i] == kCR && text[i + 1] == kLF) {
      lengths.push_back(static_cast<int32_t>(i - start));
      start = i + 2;
    }
  }
  // The units after the last pair, without the text's final unit. A text
  // ending in CR LF leaves nothing behind the pair: its entry is -1.
  lengths.push_back(static_cast<int32_t>(static_cast<int64_t>(n) - static_cast<int64_t>(start) - 1));
  return lengths;
}

void ArrangeNear(CharBoxList& boxes, RectF& bounds, size_t n, const LayoutInfo& layout) {
  WalkLines(boxes, {}, bounds, n, layout, Placement::kNear);
}

void ArrangeCenter(CharBoxList& boxes, std::u16string_view text, RectF& bounds, size_t n,
                   const LayoutInfo& layout) {
  WalkLines(boxes, text, bounds, n, layout, Placement::kCenter);
}

void ArrangeFar(CharBoxList& boxes, std::u16string_view text, RectF& bounds, size_t n,
                const LayoutInfo& layout) {
  WalkLines(boxes, text, bounds, n, layout, Placement::kFar);
}

void ArrangeJustify(CharBoxList& boxes, std::u16string_view text, std::u16string_view sourceText,
                    RectF& bounds, size_t n, const LayoutInfo& layout, bool wrapDropsSpaces) {
  n = std::min({n, boxes.size(), text.size()});
  ArrangeNear(boxes, bounds, n, layout);
  const float frame = FrameLength(bounds, layout);

  // Cut into lines. The cursor into sourceText advances whenever its unit
  // matches the text's, so a CR of the text's own is met with a CR there; a
  // CR LF that wrapping inserted is not, and its line is stretched.
  std::vector<Line> lines(1);
  size_t j = 0;
  for (size_t k = 0; k < n; ++k) {
    char16_t f = j < sourceText.size() ? sourceText[j] : u'\0';
    const char16_t c = text[k];
    if (f != c && wrapDropsSpaces && IsWrapSpace(f)) {
      while (j < sourceText.size() && IsWrapSpace(sourceText[j])) ++j;
      f = j < sourceText.size() ? sourceText[j] : u'\0';
    }
    if (f == c) ++j;
    if (c == kCR) {
      if (k + 1 < n && text[k + 1] == kLF && k + 1 < n - 1 && f != kCR) lines.back().justify = true;
      lines.emplace_back();
    } else if (c != kLF && !IsTrailingHalf(text, k)) {
      lines.back().boxes.push_back(k);
    }
  }
  StretchLines(boxes, lines, frame, false, bounds, layout);
}

void ArrangeDistribute(CharBoxList& boxes, std::u16string_view text, RectF& bounds, size_t n,
                       const LayoutInfo& layout) {
  n = std::min({n, boxes.size(), text.size()});
  ArrangeNear(boxes, bounds, n, layout);
  const float frame = FrameLength(bounds, layout);
  const bool vertical = layout.vertical != 0;

  std::vector<Line> lines(1);
  for (size_t k = 0; k < n; ++k) {
    const char16_t c = text[k];
    if (c == kCR || c == kLF) {
      lines.emplace_back();
      // In vertical text the unit after a break is passed over: it neither
      // joins a line nor closes one.
      if (vertical) ++k;
    } else if (!IsTrailingHalf(text, k)) {
      lines.back().boxes.push_back(k);
    }
  }
  StretchLines(boxes, lines, frame, true, bounds, layout);
}

void ArrangeChars(CharBoxList& boxes, std::u16string_view text, std::u16string_view sourceText,
                  RectF& bounds, size_t n, const LayoutInfo& layout, int32_t firstPass,
                  bool wrapDropsSpaces) {
  if (firstPass == 1 && layout.fitMode == 2) {
    ArrangeNear(boxes, bounds, n, layout);
    return;
  }
  switch (layout.alignment) {
    case kAlignNear:
      ArrangeNear(boxes, bounds, n, layout);
      break;
    case kAlignCenter:
      ArrangeCenter(boxes, text, bounds, n, layout);
      break;
    case kAlignFar:
      ArrangeFar(boxes, text, bounds, n, layout);
      break;
    case kAlignJustify:
      ArrangeJustify(boxes, text, sourceText, bounds, n, layout, wrapDropsSpaces);
      break;
    case kAlignDistribute:
      ArrangeDistribute(boxes, text, bounds, n, layout);
      break;
    default:
      break;
  }
}

}  // namespace calligo
