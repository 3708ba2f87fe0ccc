#include "platform/text/bidi_runs.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include "platform/text/handles.h"

namespace calligo::platform::detail {
namespace {

using BidiPtr = Owned<UBiDi, ubidi_close>;

}  // namespace

bool BidiParagraph::Set(std::u16string_view paragraph) {
  text_ = paragraph;
  levels_.assign(paragraph.size(), 0);
  rtl_ = false;
  if (paragraph.empty()) return true;
  BidiPtr para(ubidi_open());
  if (!para) return false;
  UErrorCode err = U_ZERO_ERROR;
  ubidi_setPara(para.get(), paragraph.data(), static_cast<int32_t>(paragraph.size()),
                UBIDI_DEFAULT_LTR, nullptr, &err);
  if (U_FAILURE(err)) return false;
  const UBiDiLevel* levels = ubidi_getLevels(para.get(), &err);
  if (U_FAILURE(err) || levels == nullptr) return false;
  levels_.assign(levels, levels + paragraph.size());
  rtl_ = (ubidi_getParaLevel(para.get()) & 1) != 0;
  return true;
}

std::vector<VisualRun> BidiParagraph::LineRuns(int32_t start, int32_t end) const {
  std::vector<VisualRun> runs;
  if (end <= start) return runs;
  // The line is reordered from the paragraph's levels: ubidi_setLine would
  // need the paragraph object alive, these levels are all it reads.
  std::vector<UBiDiLevel> levels(levels_.begin() + start, levels_.begin() + end);
  // Trailing white space goes back to the paragraph level (rule L1).
  const UBiDiLevel paraLevel = rtl_ ? 1 : 0;
  for (int32_t i = end; i > start; --i) {
    const char16_t c = text_[static_cast<size_t>(i - 1)];
    if (!(c == u' ' || c == u'\t' || u_charDirection(c) == U_WHITE_SPACE_NEUTRAL)) break;
    levels[static_cast<size_t>(i - 1 - start)] = paraLevel;
  }
  const auto n = static_cast<int32_t>(levels.size());
  std::vector<int32_t> visualToLogical(static_cast<size_t>(n));
  ubidi_reorderVisual(levels.data(), n, visualToLogical.data());
  // Runs: maximal stretches of one level, consecutive in the visual map.
  int32_t v = 0;
  while (v < n) {
    const int32_t first = visualToLogical[static_cast<size_t>(v)];
    const UBiDiLevel level = levels[static_cast<size_t>(first)];
    const bool rtl = (level & 1) != 0;
    int32_t lo = first, hi = first;
    int32_t w = v + 1;
    while (w < n) {
      const int32_t next = visualToLogical[static_cast<size_t>(w)];
      if (levels[static_cast<size_t>(next)] != level || next != (rtl ? lo - 1 : hi + 1)) break;
      (rtl ? lo : hi) = next;
      ++w;
    }
    runs.push_back({start + lo, start + hi + 1, rtl});
    v = w;
  }
  return runs;
}

}  // namespace calligo::platform::detail
