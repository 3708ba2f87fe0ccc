#include "engine/measure_chars.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "engine/lum_text_base.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/string_format.h"
#include "calligo/utf16.h"

namespace calligo {

using platform::RectF;

std::u16string MeasuringCopy(std::u16string_view text) {
  std::u16string copy(text);
  for (size_t i = 0; i < copy.size(); ++i) {
    if (text[i] <= 0x80) continue;
    copy[i] = utf16::IsTrailingHalf(text, i) ? kZeroWidthStandIn : kFullWidthStandIn;
  }
  return copy;
}

RectF SanitizeMeasuredBox(RectF box) {
  const bool real = std::isfinite(box.x) && std::isfinite(box.y) && box.width <= kMaxBoxLength &&
                    box.height <= kMaxBoxLength;
  return real ? box : RectF{};
}

platform::PointF MinimumCorner(const CharBoxList& boxes) {
  platform::PointF corner{0, 0};
  for (size_t i = 0; i < boxes.size(); ++i) {
    const RectF& b = boxes[i];
    if (b.width < kMinCornerBoxLength || b.height < kMinCornerBoxLength) continue;
    if (i == 0) {
      corner = {b.x, b.y};
    } else {
      corner.x = std::min(corner.x, b.x);
      corner.y = std::min(corner.y, b.y);
    }
  }
  return corner;
}

namespace {

// One axis of NormalisingCorner: `lowest` and `highest` are the arranged
// boxes' least start and greatest end, `length` the measured size.
float NormalisingStart(float measured, float lowest, float highest, float length) {
  float start = std::min(measured, lowest);
  const float farthest = highest - length;  // puts the farthest end at the far edge
  if (start < farthest && farthest <= lowest) start = farthest;
  return start;
}

}  // namespace

platform::PointF NormalisingCorner(platform::PointF measured, const CharBoxList& arranged,
                                   SizeF measuredSize) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  platform::PointF lowest{kInf, kInf};
  platform::PointF highest{-kInf, -kInf};
  for (const RectF& b : arranged) {
    if (b.width < kMinCornerBoxLength || b.height < kMinCornerBoxLength) continue;
    lowest = {std::min(lowest.x, b.x), std::min(lowest.y, b.y)};
    highest = {std::max(highest.x, b.x + b.width), std::max(highest.y, b.y + b.height)};
  }
  if (lowest.x == kInf) return measured;
  return {NormalisingStart(measured.x, lowest.x, highest.x, measuredSize.width),
          NormalisingStart(measured.y, lowest.y, highest.y, measuredSize.height)};
}

bool CLumTextBase::ArrangeChars(CharBoxList& boxes, const std::u16string& text, SizeF&,
                                RectF& bounds, size_t n, int32_t firstPass) {
  if (fontInfo == nullptr || layoutInfo == nullptr) return false;
  calligo::ArrangeChars(boxes, text, sourceText, bounds, n, settings, firstPass,
                        WrapsAtOpportunities());
  return true;
}

// One box per UTF-16 unit, read from the cells of one layout of the whole
// text, then arranged for spacing and alignment and moved so the text starts
// at the measured minimum corner, or further where the arrangement moved a
// box before it.
bool CLumTextBase::MeasureChars(CharBoxList& boxes, SizeF& measuredSize,
                                platform::Graphics& graphics, const std::u16string& text,
                                int32_t firstPass) {
  if (fontInfo == nullptr || layoutInfo == nullptr) return false;

  platform::FontFamily family = platform::FontFamily::FromName(faceName);
  if (!family.IsValid()) {
    faceName = kDefaultFaceName;
    family = platform::FontFamily::FromName(faceName);
  }
  int32_t style = platform::FontStyleRegular;
  if (fontInfo->bold != 0) style |= platform::FontStyleBold;
  if (fontInfo->italic != 0) style |= platform::FontStyleItalic;
  const platform::Font font(family, static_cast<float>(fontInfo->size), style);

  platform::StringFormat format;
  format.SetAlign(firstPass == 1 && settings.fitMode == 2 ? platform::StringAlignmentNear
                                                           : settings.alignment);
  if (settings.vertical != 0) format.SetFlags(platform::StringFormatFlagsDirectionVertical);
  format.SetLanguage(extensions.language);

  const std::u16string copy = MeasuringCopy(text);
  const size_t n = copy.size();
  if (n == 0) return false;

  RectF layout{};
  graphics.MeasureString(copy, font, RectF{}, format, &layout);
  layout.width *= kLayoutSlack;
  layout.height *= kLayoutSlack;

  std::vector<RectF> cells;
  graphics.MeasureCharacterCells(copy, font, layout, format, &cells);
  boxes.reserve(boxes.size() + n);
  for (const RectF& cell : cells) boxes.push_back(SanitizeMeasuredBox(cell));

  const platform::PointF measured = MinimumCorner(boxes);
  RectF bounds{};
  if (!ArrangeChars(boxes, text, measuredSize, bounds, n, firstPass)) return false;
  measuredSize = {bounds.width, bounds.height};
  const platform::PointF corner = NormalisingCorner(measured, boxes, measuredSize);
  for (RectF& box : boxes) {
    box.x -= corner.x;
    box.y -= corner.y;
  }
  return true;
}

}  // namespace calligo
