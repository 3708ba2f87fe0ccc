#include "engine/rewrap.h"

#include <algorithm>
#include <vector>

#include "engine/text_preparation.h"

namespace calligo {

float BoxLength(const LayoutInfo& layout) {
  return (layout.vertical != 0 ? layout.boxHeight : layout.boxWidth) * 10.0f;
}

std::u16string RewrapText(const CharBoxList& boxes, std::u16string_view text,
                          const LayoutInfo& layout) {
  const bool vertical = layout.vertical != 0;
  const bool ltr = layout.leftToRight != 0;
  const float boxLength = BoxLength(layout);
  auto along = [&](size_t i) { return vertical ? boxes[i].y : boxes[i].x; };
  auto extent = [&](size_t i) { return vertical ? boxes[i].height : boxes[i].width; };

  // Lines are collected in text order and joined once at the end, so that
  // putting lines in reverse order stays linear in the text's length.
  std::vector<std::u16string> lines;
  std::u16string line;
  auto flush = [&] {
    if (!vertical && !ltr) ReverseUnits(line);
    lines.push_back(std::move(line));
    line.clear();
  };

  const size_t n = std::min(boxes.size(), text.size());
  const float first = n > 0 ? along(0) : 0.0f;
  float lineStart = first;
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (i != 0 && along(i) + extent(i) - lineStart > boxLength) {
      lineStart = along(i);
      flush();
    }
    line += c;
    if (c == kCR || c == kLF) lineStart = first;
    if (c == kLF) {
      line.pop_back();
      if (!line.empty() && line.back() == kCR) line.pop_back();
      flush();
    }
  }
  // The last unit collected is the closing CR of the prepared text.
  if (!line.empty()) line.pop_back();
  flush();

  size_t total = 1;
  for (const auto& l : lines) total += l.size() + 2;
  std::u16string out;
  out.reserve(total);
  const bool reverseOrder = vertical && ltr;
  for (size_t k = 0; k < lines.size(); ++k) {
    const size_t idx = reverseOrder ? lines.size() - 1 - k : k;
    if (k != 0) out += u"\r\n";
    out += lines[idx];
  }
  out += kCR;
  return out;
}

}  // namespace calligo
