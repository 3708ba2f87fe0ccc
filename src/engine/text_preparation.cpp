#include "engine/text_preparation.h"
#include "engine/word_wrap.h"

#include <algorithm>
#include <vector>

#include "engine/lum_text_base.h"
#include "calligo/utf16.h"

namespace calligo {

namespace {

// Joins `lines` last to first with CR LF between them. Building the list and
// joining once keeps line reversal linear in the length of the text.
std::u16string JoinReversed(const std::vector<std::u16string>& lines) {
  std::u16string out;
  size_t total = 0;
  for (const auto& line : lines) total += line.size() + 2;
  out.reserve(total);
  for (size_t i = lines.size(); i-- > 0;) {
    out += lines[i];
    if (i != 0) out += u"\r\n";
  }
  return out;
}

// Character reversal of unwrapped text. Within a line the non-break units are
// reversed while CR and LF keep their order at the line's end, so a CR that
// no LF follows ends up behind the units that came before it.
std::u16string ReverseCharacters(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::u16string units;
  std::u16string breaks;
  auto flush = [&] {
    ReverseUnits(units);
    out += units;
    out += breaks;
    units.clear();
    breaks.clear();
  };
  for (char16_t u : text) {
    if (u == kCR || u == kLF) {
      breaks += u;
      if (u == kLF) flush();
    } else {
      units += u;
    }
  }
  flush();
  return out;
}

// Line reversal of unwrapped text: CRs are dropped, a final LF is dropped,
// every other LF ends a line; the lines come out last to first, joined by CR LF.
std::u16string ReverseLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::u16string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u == kCR) continue;
    if (u == kLF) {
      if (i + 1 == text.size()) continue;
      lines.push_back(std::move(cur));
      cur.clear();
      continue;
    }
    cur += u;
  }
  lines.push_back(std::move(cur));
  return JoinReversed(lines);
}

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

ReadingCase ReadingCaseOf(const LayoutInfo& layout) {
  if (layout.leftToRight == 0 && layout.vertical == 0) return ReadingCase::kCharReversal;
  if (layout.leftToRight != 0 && layout.vertical != 0) return ReadingCase::kLineReversal;
  return ReadingCase::kPlain;
}

void ReverseUnits(std::u16string& line) {
  std::reverse(line.begin(), line.end());
  // A pair reads low, high after the reversal: swap it back.
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    if (utf16::IsLowSurrogate(line[i]) && utf16::IsHighSurrogate(line[i + 1])) {
      std::swap(line[i], line[i + 1]);
      ++i;
    }
  }
}

std::u16string RewriteForReading(std::u16string_view joined, const LayoutInfo& layout) {
  if (layout.wholeText != 0 || layout.fitMode == 2 || layout.charsPerLine > 0) {
    return std::u16string(joined);
  }
  switch (ReadingCaseOf(layout)) {
    case ReadingCase::kCharReversal:
      return ReverseCharacters(joined);
    case ReadingCase::kLineReversal:
      return ReverseLines(joined);
    case ReadingCase::kPlain:
      break;
  }
  return std::u16string(joined);
}

// Wrapping counts every unit since the last break (CR included) and tests for
// equality, so a wrap point that falls on a CR, or just before one, is passed
// and the line runs on to its next LF. No break is made behind the last unit.
std::u16string PrepareFrom(std::u16string_view source, const LayoutInfo& layout) {
  const size_t n = source.size();
  if (n == 0) return std::u16string(1, kCR);
  if (layout.charsPerLine <= 0 || layout.fitMode == 2) {
    std::u16string out(source);
    out += kCR;
    return out;
  }
  const ReadingCase rc = ReadingCaseOf(layout);
  const size_t perLine = static_cast<size_t>(layout.charsPerLine);

  std::u16string out;        // plain and character reversal: built front to back
  std::vector<std::u16string> pieces;  // line reversal: each line with its CR LF, in text order
  out.reserve(n + n / std::max<size_t>(perLine, 1) * 2 + 2);
  std::u16string cur;
  size_t k = 0;

  // Ends the current line at a break: `ownBreak` when the line ended at an LF of
  // the text (which has then already been taken off in the reversal cases).
  auto endLine = [&](bool ownBreak) {
    switch (rc) {
      case ReadingCase::kLineReversal:
        pieces.push_back(u"\r\n" + cur);
        break;
      case ReadingCase::kCharReversal:
        ReverseUnits(cur);
        out += cur;
        out += u"\r\n";
        break;
      case ReadingCase::kPlain:
        out += cur;
        if (!ownBreak) out += u"\r\n";
        break;
    }
    cur.clear();
    k = 0;
  };

  for (size_t i = 0; i < n; ++i) {
    const char16_t u = source[i];
    ++k;
    cur += u;
    if (u == kLF) {
      if (rc != ReadingCase::kPlain) cur.pop_back();
      endLine(true);
    }
    if (k != perLine) continue;
    // A wrap point between the two halves of a surrogate pair moves behind
    // the pair: the line takes its low half too, which still counts.
    if (utf16::StartsPair(source, i)) {
      cur += source[++i];
      ++k;
    }
    if (u != kCR && i + 1 < n && source[i + 1] != kCR) endLine(false);
  }

  if (rc == ReadingCase::kLineReversal) {
    // OUT was built by prepending each piece: the rest comes first, then the
    // pieces last to first.
    std::u16string result = cur;
    for (size_t i = pieces.size(); i-- > 0;) result += pieces[i];
    result += kCR;
    return result;
  }
  if (rc == ReadingCase::kCharReversal) ReverseUnits(cur);
  out += cur;
  out += kCR;
  return out;
}

void CLumTextBase::SetRequest(std::u16string text, const FontInfo* font, const StyleInfo* style,
                              const LayoutInfo* layout) {
  fontInfo = font;
  styleInfo = style;
  layoutInfo = layout;
  settings = layout != nullptr ? *layout : LayoutInfo{};
  faceName = font != nullptr ? font->faceName : std::u16string();
  std::u16string joined;
  joined.reserve(prefix.size() + text.size() + suffix.size());
  joined += prefix;
  joined += text;
  joined += suffix;
  sourceText = layout != nullptr ? RewriteForReading(joined, *layout) : std::move(joined);
}

std::u16string CLumTextBase::PrepareText() const {
  if (fontInfo == nullptr) return {};
  if (layoutInfo == nullptr) return sourceText + kCR;
  if (WrapsAtOpportunities() && settings.charsPerLine > 0 && settings.fitMode != 2) {
    return WrapAtOpportunities(sourceText, settings, extensions.language,
                               FitsClusterCount(sourceText, settings.charsPerLine));
  }
  return PrepareFrom(sourceText, settings);
}

std::u16string CLumTextBase::PrepareRequestText() {
  if (layoutInfo == nullptr || settings.wholeText == 0) return PrepareText();
  const int32_t requestedVertical = settings.vertical;
  settings.vertical = 0;
  // Whole text wraps in its layout, at line-break opportunities.
  if (fontInfo == nullptr) return {};
  std::u16string prepared = sourceText + kCR;
  return requestedVertical != 0 ? ReverseLineOrder(prepared) : prepared;
}

}  // namespace calligo
