// Character mode's wrapping at line-break opportunities: words stay whole, a
// word longer than a line breaks between clusters, white space at a wrap is
// dropped, the text's own breaks stay, and the reading direction is applied
// line by line as cell wrapping does.

#include <gtest/gtest.h>

#include <string>

#include "engine/word_wrap.h"
#include "engine_test_util.h"

namespace calligo {
namespace {

using testing::Show;

LayoutInfo Layout(int32_t leftToRight = 1, int32_t vertical = 0) {
  LayoutInfo l;
  l.leftToRight = leftToRight;
  l.vertical = vertical;
  return l;
}

TEST(WordWrap, ClusterCapKeepsWordsWhole) {
  struct Case {
    const char16_t* text;
    int32_t most;
    LayoutInfo layout;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"The quick brown fox", 10, Layout(), u"The quick\r\nbrown fox\r"},
      // Spaces at a wrap go, however many; the text's own breaks stay as they are.
      {u"ab   cd\nef gh", 2, Layout(), u"ab\r\ncd\nef\r\ngh\r"},
      {u"ab cd\r\nef", 5, Layout(), u"ab cd\r\nef\r"},
      // A word longer than the line breaks between clusters.
      {u"Supercalifragilistic is", 8, Layout(), u"Supercal\r\nifragili\r\nstic is\r"},
      // A base letter and its combining mark are one cluster and stay together.
      {u"e\u0301e\u0301e\u0301e\u0301", 3, Layout(), u"e\u0301e\u0301e\u0301\r\ne\u0301\r"},
      // A surrogate pair is never split.
      {u"\U0001F600\U0001F600\U0001F600", 2, Layout(), u"\U0001F600\U0001F600\r\n\U0001F600\r"},
      // CJK: breaks between ideographs, but no line starts with a closing comma.
      {u"春眠不觉晓，处处闻啼鸟", 5, Layout(), u"春眠不觉\r\n晓，处处闻\r\n啼鸟\r"},
      // Right to left: each line's units reversed; columns read left to right:
      // the lines in reverse order.
      {u"ab cd", 2, Layout(0, 0), u"ba\r\ndc\r"},
      {u"ab cd", 2, Layout(1, 1), u"cd\r\nab\r"},
      {u"", 3, Layout(), u"\r"},
      {u"   ", 1, Layout(), u"   \r"},  // nothing to wrap: the text as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.text));
    const std::u16string text = c.text;
    EXPECT_EQ(Show(WrapAtOpportunities(text, c.layout, "", FitsClusterCount(text, c.most))),
              Show(c.expected));
  }
}

TEST(WordWrap, BoxLengthMeasuresFromTheFirstBoxToTheLast) {
  // Five cells 40 wide; the space's cell included. A box of 100 holds "ab"
  // (80) but not "ab c" (160), nor the hanging space.
  const std::u16string text = u"ab cd";
  CharBoxList boxes;
  for (int i = 0; i < 5; ++i) boxes.push_back(testing::Cell(40.0f * i, 0));
  EXPECT_EQ(Show(WrapAtOpportunities(text, Layout(), "", FitsBoxLength(boxes, text, false, 100))),
            "ab<CR><LF>cd<CR>");
  EXPECT_EQ(Show(WrapAtOpportunities(text, Layout(), "", FitsBoxLength(boxes, text, false, 200))),
            "ab cd<CR>");
  // Both rules: the box holds everything, the cap does not.
  const LineFits both = FitsBoth(FitsBoxLength(boxes, text, false, 200), FitsClusterCount(text, 3));
  EXPECT_EQ(Show(WrapAtOpportunities(text, Layout(), "", both)), "ab<CR><LF>cd<CR>");
}

}  // namespace
}  // namespace calligo
