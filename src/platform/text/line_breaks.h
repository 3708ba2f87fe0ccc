#pragma once
// Lines of a shaped paragraph: breaks at the Unicode line-break
// opportunities (ICU's line break iterator: after spaces in Latin text,
// between ideographs with the punctuation rules of CJK text), and between
// clusters only where one word alone is wider than the line.

#include <cstdint>
#include <vector>

#include "platform/text/shaping.h"

namespace calligo::platform::detail {

struct LineLimits {
  float width = 0;          // 0 or less: no limit
  int32_t clusters = 0;     // most clusters on a line; 0 or less: no limit
  float spacing = 0;        // added between clusters
  float tolerance = 0;      // a line this much wider than `width` still fits
};

struct LineSpan {
  int32_t start = 0;        // paragraph offsets, [start, end)
  int32_t end = 0;
  int32_t trimmedEnd = 0;   // end less the white space a wrapped line hangs
  bool wrapped = false;     // ended by wrapping, not by the paragraph's end
};

// The width of [start, end): advances plus the spacing between its clusters.
float SpanWidth(const ShapedParagraph& p, int32_t start, int32_t end, float spacing);
int32_t ClusterCount(const ShapedParagraph& p, int32_t start, int32_t end);

// One line at least, even for an empty paragraph.
std::vector<LineSpan> BreakLines(const ShapedParagraph& p, const LineLimits& limits);

}  // namespace calligo::platform::detail
