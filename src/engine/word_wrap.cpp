#include "engine/word_wrap.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/text_preparation.h"
#include "platform/text_breaks.h"

namespace calligo {
namespace {

struct Span {
  size_t begin = 0;
  size_t end = 0;       // the line's content, without dropped white space
  size_t breakEnd = 0;  // after its own break units, or `end`
  bool own = false;     // ended by the text's own break (or the text's end)
};

// Greedy lines of the paragraph [p0, p1): each line ends at the farthest
// opportunity at which it still fits; white space at a wrap is dropped. A line
// that fits no opportunity takes as many whole clusters as fit, at least one.
void WrapParagraph(std::u16string_view text, size_t p0, size_t p1, std::string_view language,
                   const LineFits& fits, std::vector<Span>& lines) {
  const std::u16string_view para = text.substr(p0, p1 - p0);
  if (para.empty()) {
    lines.push_back({p0, p1, p1, true});
    return;
  }
  const std::vector<uint8_t> opportunity = platform::LineBreakOpportunities(para, language);
  std::vector<uint8_t> cluster;  // made only when a word must be broken
  const size_t n = para.size();
  auto trimmed = [&](size_t s, size_t e) {
    while (e > s && IsWrapSpace(para[e - 1])) --e;
    return e;
  };
  auto fitsLocal = [&](size_t s, size_t e) {
    const size_t t = trimmed(s, e);
    return t == s || fits(p0 + s, p0 + t);
  };
  size_t start = 0;
  while (start < n) {
    // Lines only grow with their end, so the scan stops at the first end
    // that no longer fits, opportunity or not: a line costs its own length.
    size_t best = 0;
    for (size_t b = start + 1; b <= n; ++b) {
      if (!fitsLocal(start, b)) break;
      if (opportunity[b]) best = b;
    }
    if (best == 0) {
      if (cluster.empty()) cluster = platform::ClusterStarts(para);
      size_t end = start + 1;
      while (end < n && !cluster[end]) ++end;
      while (end < n) {
        size_t next = end + 1;
        while (next < n && !cluster[next]) ++next;
        if (!fitsLocal(start, next)) break;
        end = next;
      }
      best = end;
    }
    if (best >= n) {
      lines.push_back({p0 + start, p0 + n, p0 + n, true});
      return;
    }
    lines.push_back({p0 + start, p0 + trimmed(start, best), p0 + best, false});
    start = best;
    // White space at the start of the next line belongs to the wrap too.
    while (start < n && IsWrapSpace(para[start])) ++start;
    if (start >= n) {
      // Only white space followed: the wrap was the paragraph's end.
      lines.back().own = true;
      return;
    }
  }
}

}  // namespace

bool IsWrapSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\u3000' || c == u'\u1680' ||
         (c >= u'\u2000' && c <= u'\u2006') || (c >= u'\u2008' && c <= u'\u200A') ||
         c == u'\u205F';
}

std::u16string WrapAtOpportunities(std::u16string_view text, const LayoutInfo& layout,
                                   std::string_view language, const LineFits& fits) {
  const ReadingCase rc = ReadingCaseOf(layout);
  // Lines in text order, each with the units that end it.
  std::vector<Span> lines;
  std::vector<std::u16string_view> breaks;  // per line: its own break units, or empty
  size_t p0 = 0;
  const size_t n = text.size();
  while (true) {
    size_t p1 = p0;
    while (p1 < n && text[p1] != kCR && text[p1] != kLF) ++p1;
    size_t q = p1;
    if (q < n) q += (text[q] == kCR && q + 1 < n && text[q + 1] == kLF) ? 2 : 1;
    const size_t first = lines.size();
    WrapParagraph(text, p0, p1, language, fits, lines);
    breaks.resize(lines.size());
    for (size_t k = first; k + 1 < lines.size(); ++k) breaks[k] = u"\r\n";
    breaks.back() = text.substr(p1, q - p1);
    if (q >= n) break;
    p0 = q;
  }

  std::u16string out;
  out.reserve(n + 2 * lines.size() + 1);
  if (rc == ReadingCase::kLineReversal) {
    for (size_t k = lines.size(); k-- > 0;) {
      out.append(text.substr(lines[k].begin, lines[k].end - lines[k].begin));
      if (k != 0) out += u"\r\n";
    }
  } else {
    for (size_t k = 0; k < lines.size(); ++k) {
      std::u16string line(text.substr(lines[k].begin, lines[k].end - lines[k].begin));
      if (rc == ReadingCase::kCharReversal) ReverseUnits(line);
      out += line;
      out += breaks[k];
    }
  }
  out += kCR;
  return out;
}

LineFits FitsClusterCount(std::u16string_view text, int32_t most) {
  // Clusters before each unit, so a line's count is one subtraction.
  auto before = std::make_shared<std::vector<int32_t>>(text.size() + 1, 0);
  const std::vector<uint8_t> starts = platform::ClusterStarts(text);
  for (size_t i = 0; i < text.size(); ++i) (*before)[i + 1] = (*before)[i] + starts[i];
  return [before, most](size_t begin, size_t end) {
    return (*before)[end] - (*before)[begin] <= most;
  };
}

LineFits FitsBoxLength(const CharBoxList& boxes, std::u16string_view text, bool vertical,
                       float length) {
  // For each unit: the first box at or after it that is not empty, and the
  // last one before it, so a line's span takes two look-ups.
  const size_t n = std::min(boxes.size(), text.size());
  auto next = std::make_shared<std::vector<size_t>>(n + 1, n);
  auto last = std::make_shared<std::vector<size_t>>(n + 1, n);
  for (size_t i = n; i-- > 0;) (*next)[i] = platform::IsEmptyBox(boxes[i]) ? (*next)[i + 1] : i;
  for (size_t i = 0; i < n; ++i) (*last)[i + 1] = platform::IsEmptyBox(boxes[i]) ? (*last)[i] : i;
  auto along = [&boxes, vertical](size_t i) { return vertical ? boxes[i].y : boxes[i].x; };
  auto extent = [&boxes, vertical](size_t i) { return vertical ? boxes[i].height : boxes[i].width; };
  return [next, last, along, extent, length, n](size_t begin, size_t end) {
    if (begin >= n) return true;
    const size_t a = (*next)[begin];
    const size_t b = (*last)[std::min(end, n)];
    if (a >= n || b >= n || b < a) return true;
    return along(b) + extent(b) - along(a) <= length;
  };
}

LineFits FitsBoth(LineFits a, LineFits b) {
  return [a = std::move(a), b = std::move(b)](size_t begin, size_t end) {
    return a(begin, end) && b(begin, end);
  };
}

}  // namespace calligo
