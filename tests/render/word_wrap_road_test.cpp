// Character mode wrapped at line-break opportunities, through the engine's
// whole measuring: for every box width a line of the wrapped text holds only
// whole words of the source (a word is broken only when it alone is wider
// than the box), no line is wider than the box, and with justify only the
// wrapped lines are stretched, never a line the text itself ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "render/request_road.h"

namespace calligo {
namespace {

// The tests' texts are ASCII.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t u : s) out += static_cast<char>(u);
  return out;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The prepared text's lines (CR LF and the closing CR taken off).
std::vector<std::u16string> Lines(std::u16string text) {
  if (!text.empty() && text.back() == u'\r') text.pop_back();
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find(u"\r\n", start)) != std::u16string::npos; start = at + 2) {
    lines.push_back(text.substr(start, at - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

struct Measured {
  MeasuredText text;
  float widest = 0;  // the widest line, from its first box to its last
};

Measured Measure(const std::u16string& text, const LayoutInfo& layout, int32_t wrapAt) {
  FontInfo font;
  font.faceName = u"DejaVu Sans";
  font.size = 30;
  const StyleInfo style;
  records::RequestExtensions extensions;
  extensions.wrapAt = wrapAt;
  const std::u16string none;
  Measured m;
  m.text = MeasureRequest(RoadRecords{text, none, none, font, style, layout, &extensions});
  float lineStart = -1, lineEnd = 0;
  const std::u16string& t = m.text.preparedText;
  for (size_t i = 0; i < m.text.boxes.size() && i < t.size(); ++i) {
    const platform::RectF& b = m.text.boxes[i];
    if (t[i] == u'\r' || t[i] == u'\n') {
      if (lineStart >= 0) m.widest = std::max(m.widest, lineEnd - lineStart);
      lineStart = -1;
      continue;
    }
    if (platform::IsEmptyBox(b)) continue;
    if (lineStart < 0) lineStart = b.x;
    lineEnd = b.x + b.width;
  }
  return m;
}

TEST(WordWrapRoad, EveryLineHoldsWholeWordsAndFitsTheBox) {
  const std::string source = "The quick brown fox jumps over the lazy dog again and again";
  const std::vector<std::string> words = Words(source);
  const std::set<std::string> known(words.begin(), words.end());
  for (float box = 100; box <= 500; box += 25) {
    SCOPED_TRACE("box " + std::to_string(box));
    LayoutInfo layout;
    layout.fitMode = 2;
    layout.boxWidth = box / 10;
    layout.boxHeight = 100;
    const Measured m = Measure(Wide(source), layout, records::kWrapAtOpportunities);
    std::vector<std::string> seen;
    for (const std::u16string& line : Lines(m.text.preparedText)) {
      for (const std::string& w : Words(Narrow(line))) {
        EXPECT_TRUE(known.contains(w)) << "\"" << w << "\" is not a whole word";
        seen.push_back(w);
      }
    }
    EXPECT_EQ(seen, words) << "every word once, in order";
    EXPECT_LE(m.widest, box);
  }
  // Cells, as before, break inside words ("fo/x", "la/zy").
  LayoutInfo layout;
  layout.fitMode = 2;
  layout.boxWidth = 20;
  const Measured cells = Measure(Wide(source), layout, records::kWrapAtCells);
  bool broken = false;
  for (const std::u16string& line : Lines(cells.text.preparedText)) {
    for (const std::string& w : Words(Narrow(line))) broken |= !known.contains(w);
  }
  EXPECT_TRUE(broken);
}

TEST(WordWrapRoad, AWordWiderThanTheBoxBreaksBetweenCharacters) {
  LayoutInfo layout;
  layout.fitMode = 2;
  layout.boxWidth = 6;  // 60 px: about three letters at 30 px
  const Measured m = Measure(u"Hi extraordinary", layout, records::kWrapAtOpportunities);
  std::u16string joined;
  const std::vector<std::u16string> lines = Lines(m.text.preparedText);
  EXPECT_GT(lines.size(), 3u);
  EXPECT_EQ(lines.front(), u"Hi");
  for (size_t k = 1; k < lines.size(); ++k) joined += lines[k];
  EXPECT_EQ(joined, u"extraordinary");
  EXPECT_LE(m.widest, 60);
}

TEST(WordWrapRoad, JustifyStretchesWrappedLinesOnly) {
  // "aaa bbb" wraps before "ccc" (7 clusters a line); "ccc" ends at the
  // text's own break and keeps its spacing; "dd eee" is the last line.
  LayoutInfo layout;
  layout.charsPerLine = 7;
  layout.alignment = 3;
  const Measured m = Measure(u"aaa bbb ccc\r\ndd eee", layout, records::kWrapAtOpportunities);
  ASSERT_EQ(m.text.preparedText, u"aaa bbb\r\nccc\r\ndd eee\r");
  const auto& b = m.text.boxes;
  const float lineEnd = b[6].x + b[6].width;                   // "aaa bbb": stretched
  EXPECT_NEAR(b[11].x + b[11].width, b[9].x + 3 * b[9].width, 0.5f);  // "ccc": as set
  EXPECT_GT(lineEnd, b[11].x + b[11].width + 20);
}

}  // namespace
}  // namespace calligo
