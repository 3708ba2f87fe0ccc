#include <gtest/gtest.h>

#include <vector>

#include "engine/arrange.h"
#include "engine_test_util.h"

namespace calligo {
namespace {

using platform::RectF;
using testing::Break;
using testing::Cell;

LayoutInfo WrapBox(float boxWidth, float boxHeight = 0) {
  LayoutInfo layout;
  layout.fitMode = 2;
  layout.boxWidth = boxWidth;
  layout.boxHeight = boxHeight;
  return layout;
}

std::vector<float> Xs(const CharBoxList& boxes) {
  std::vector<float> xs;
  for (const RectF& b : boxes) xs.push_back(b.x);
  return xs;
}

TEST(DistributeTest, StretchesEveryLineToTheFrame) {
  struct Case {
    const char* name;
    LayoutInfo layout;
    CharBoxList boxes;
    std::u16string text;
    std::vector<float> xs;
    float boundsWidth;
  };
  const Case cases[] = {
      {"gap 75 in a 300-px frame", WrapBox(30),
       {Cell(10, 0, 50), Cell(60, 0, 50), Cell(110, 0, 50), Break(160, 0)}, u"abc\r",
       {10, 135, 260, 160}, 310},
      {"a single box is not moved", WrapBox(30), {Cell(10, 0), Break(50, 0)}, u"a\r", {10, 50}, 50},
      {"negative gap overlaps", WrapBox(5), {Cell(0, 0), Cell(40, 0), Cell(80, 0), Break(120, 0)},
       u"abc\r", {0, 5, 10, 120}, 50},
      {"zero-width box takes its own gap", WrapBox(20),
       {Cell(0, 0), Cell(40, 0, 0), Cell(40, 0), Break(80, 0)}, u"a\u200Bb\r", {0, 100, 160, 80},
       200},
      {"low half of a surrogate pair is in no line", WrapBox(20),
       {Cell(0, 0), Cell(40, 0), Break(80, 0), Cell(80, 0), Break(120, 0)}, u"a\U0001F600b\r",
       {0, 80, 80, 160, 120}, 200},
      {"frame from the bounds without a box", LayoutInfo{},
       {Cell(0, 0), Cell(40, 0), Break(80, 0), Break(80, 0), Cell(0, 40), Cell(40, 40),
        Cell(80, 40), Break(120, 40)},
       u"ab\r\ncde\r", {0, 80, 80, 80, 0, 40, 80, 120}, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutInfo layout = c.layout;
    layout.alignment = kAlignDistribute;
    CharBoxList boxes = c.boxes;
    RectF bounds{};
    ArrangeChars(boxes, c.text, u"", bounds, boxes.size(), layout, 0);
    EXPECT_EQ(Xs(boxes), c.xs);
    EXPECT_FLOAT_EQ(bounds.width, c.boundsWidth);
  }
}

TEST(DistributeTest, VerticalPassesOverTheUnitAfterABreak) {
  // a b CR c d CR in columns: the lone CR ends the first column, and c, the
  // unit after it, is in no line and keeps its first placement.
  LayoutInfo layout = WrapBox(0, 20);
  layout.vertical = 1;
  layout.alignment = kAlignDistribute;
  CharBoxList boxes = {Cell(40, 0),  Cell(40, 40), Break(40, 80),
                       Cell(0, 0),   Cell(0, 40),  Break(0, 80)};
  RectF bounds{};
  ArrangeChars(boxes, u"ab\rcd\r", u"", bounds, boxes.size(), layout, 0);
  EXPECT_FLOAT_EQ(boxes[1].y, 160);
  EXPECT_FLOAT_EQ(boxes[3].y, 0);   // c: in no line
  EXPECT_FLOAT_EQ(boxes[4].y, 40);  // d: a line of one box

  // The same text laid out horizontally puts c and d in one line.
  layout.vertical = 0;
  layout.boxWidth = 20;
  boxes = {Cell(0, 0), Cell(40, 0), Break(80, 0), Cell(0, 40), Cell(40, 40), Break(80, 40)};
  bounds = {};
  ArrangeChars(boxes, u"ab\rcd\r", u"", bounds, boxes.size(), layout, 0);
  EXPECT_FLOAT_EQ(boxes[4].x, 160);
}

TEST(JustifyTest, StretchesOnlyLinesEndingAtInsertedBreaks) {
  // ab CR LF cd CR in a 200-px frame, with spacing 10.
  const CharBoxList before = {Cell(0, 0),  Cell(40, 0),  Break(80, 0), Break(80, 0),
                              Cell(0, 40), Cell(40, 40), Break(80, 40)};
  struct Case {
    const char* name;
    std::u16string source;
    float bx, dx;
  };
  const Case cases[] = {
      {"inserted break", u"abcd", 160, 50},
      {"own breaks", u"ab\r\ncd", 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutInfo layout = WrapBox(20);
    layout.alignment = kAlignJustify;
    layout.charSpacing = 10;
    CharBoxList boxes = before;
    RectF bounds{};
    ArrangeChars(boxes, u"ab\r\ncd\r", c.source, bounds, boxes.size(), layout, 0);
    EXPECT_FLOAT_EQ(boxes[0].x, 0);
    EXPECT_FLOAT_EQ(boxes[1].x, c.bx);
    EXPECT_FLOAT_EQ(boxes[4].x, 0);
    EXPECT_FLOAT_EQ(boxes[5].x, c.dx);
    EXPECT_EQ(boxes[2], before[2]);
    EXPECT_FLOAT_EQ(bounds.width, c.bx + 40);
  }
}

TEST(JustifyTest, LastLineAndLinesWithBoxesOnlyCount) {
  // A single line ends at the closing CR: never stretched, even when
  // sourceText is empty. Its gaps are the character spacing between box ends.
  LayoutInfo layout = WrapBox(30);
  layout.alignment = kAlignJustify;
  layout.charSpacing = -5;
  CharBoxList boxes = {Cell(0, 0, 20), Cell(20, 0, 30), Cell(50, 0, 10), Break(60, 0)};
  RectF bounds{};
  ArrangeChars(boxes, u"abc\r", u"", bounds, boxes.size(), layout, 0);
  EXPECT_EQ(Xs(boxes), (std::vector<float>{0, 15, 40, 60}));
  EXPECT_FLOAT_EQ(bounds.width, 50);
}

}  // namespace
}  // namespace calligo
