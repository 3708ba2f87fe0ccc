#include "engine/arrange.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine_test_util.h"

namespace calligo {
namespace {

using platform::RectF;
using testing::Break;
using testing::Cell;

TEST(UnionRectTest, GrowsOverBoxesAndKeepsTheOrigin) {
  struct Case {
    const char* name;
    RectF box;
    RectF expected;
  };
  const Case cases[] = {
      {"box right of the origin", {20, 5, 40, 40}, {0, 0, 60, 45}},
      {"box left of and above the origin", {-10, -4, 5, 2}, {-10, -4, 10, 4}},
      {"box straddling the origin", {-10, -10, 30, 30}, {-10, -10, 30, 30}},
      {"zero-size box far away", {100, 50, 0, 0}, {0, 0, 100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RectF bounds{};
    EXPECT_TRUE(UnionRect(bounds, c.box));
    EXPECT_EQ(bounds, c.expected);
  }
}

TEST(LineLengthsTest, CountsUnitsPerLine) {
  EXPECT_EQ(LineLengths(u"abc\r"), (std::vector<int32_t>{3}));
  EXPECT_EQ(LineLengths(u"ab\r\n\r\ncd\r"), (std::vector<int32_t>{2, 0, 2}));
  EXPECT_EQ(LineLengths(u"ab\rcd\r"), (std::vector<int32_t>{5}));  // a lone CR is no break
}

// Three 40-px cells on one line followed by the closing CR.
CharBoxList OneLine() { return {Cell(0, 0), Cell(40, 0), Cell(80, 0), Break(120, 0)}; }

TEST(ArrangeTest, CharacterSpacingPerAlignment) {
  struct Case {
    int32_t alignment;
    float dx[3];
    float boundsX, boundsWidth;
  };
  const Case cases[] = {
      {kAlignNear, {0, 10, 20}, 0, 140},
      {kAlignCenter, {-10, 0, 10}, -10, 140},
      {kAlignFar, {-20, -10, 0}, -20, 140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "alignment " << c.alignment);
    LayoutInfo layout;
    layout.charSpacing = 10;
    layout.alignment = c.alignment;
    const CharBoxList before = OneLine();
    CharBoxList boxes = before;
    RectF bounds{};
    ArrangeChars(boxes, u"abc\r", u"abc", bounds, boxes.size(), layout, 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(boxes[i].x, before[i].x + c.dx[i]) << "box " << i;
      EXPECT_FLOAT_EQ(boxes[i].y, 0);
    }
    EXPECT_EQ(boxes[3], before[3]);  // the CR's empty box never moves
    EXPECT_FLOAT_EQ(bounds.x, c.boundsX);
    EXPECT_FLOAT_EQ(bounds.width, c.boundsWidth);
    EXPECT_FLOAT_EQ(bounds.height, 40);
  }
}

TEST(ArrangeTest, FirstPassOfWrapModeIsNearAndUnknownAlignmentMovesNothing) {
  LayoutInfo layout;
  layout.charSpacing = 10;
  layout.alignment = kAlignFar;
  layout.fitMode = 2;
  CharBoxList boxes = OneLine();
  RectF bounds{};
  ArrangeChars(boxes, u"abc\r", u"abc", bounds, boxes.size(), layout, 1);
  EXPECT_FLOAT_EQ(boxes[2].x, 100);

  layout.fitMode = 0;
  layout.alignment = 7;
  boxes = OneLine();
  bounds = {};
  ArrangeChars(boxes, u"abc\r", u"abc", bounds, boxes.size(), layout, 0);
  EXPECT_EQ(boxes, OneLine());
  EXPECT_EQ(bounds, RectF{});
}

TEST(ArrangeTest, LineSpacingGoesDownOrLeft) {
  LayoutInfo layout;
  layout.lineSpacing = 8;
  // ab CR LF cd CR: horizontal lines at y 0 and 40, vertical columns at x 40 and 0.
  const CharBoxList horizontal = {Cell(0, 0), Cell(40, 0), Break(80, 0), Break(80, 0),
                                  Cell(0, 40), Cell(40, 40), Break(80, 40)};
  CharBoxList boxes = horizontal;
  RectF bounds{};
  ArrangeNear(boxes, bounds, boxes.size(), layout);
  EXPECT_FLOAT_EQ(boxes[1].y, 0);
  EXPECT_FLOAT_EQ(boxes[4].y, 48);
  EXPECT_FLOAT_EQ(boxes[5].y, 48);
  EXPECT_FLOAT_EQ(bounds.height, 88);

  layout.vertical = 1;
  const CharBoxList vertical = {Cell(40, 0), Cell(40, 40), Break(40, 80), Break(40, 80),
                                Cell(0, 0), Cell(0, 40), Break(0, 80)};
  boxes = vertical;
  bounds = {};
  ArrangeNear(boxes, bounds, boxes.size(), layout);
  EXPECT_FLOAT_EQ(boxes[1].x, 40);
  EXPECT_FLOAT_EQ(boxes[4].x, -8);
  EXPECT_FLOAT_EQ(boxes[5].x, -8);
  EXPECT_FLOAT_EQ(bounds.x, -8);
  EXPECT_FLOAT_EQ(bounds.width, 88);
}

TEST(ArrangeTest, EmptyLines) {
  LayoutInfo layout;
  layout.lineSpacing = 10;
  // An empty first line: the first non-empty box is at index 2, so it counts a line.
  CharBoxList boxes = {Break(0, 0), Break(0, 0), Cell(0, 40), Cell(40, 40), Break(80, 40)};
  RectF bounds{};
  ArrangeNear(boxes, bounds, boxes.size(), layout);
  EXPECT_FLOAT_EQ(boxes[2].y, 50);
  EXPECT_FLOAT_EQ(boxes[3].y, 50);

  // An empty line between two others adds no spacing of its own.
  boxes = {Cell(0, 0),   Cell(40, 0),  Break(80, 0), Break(80, 0), Break(0, 40),
           Break(0, 40), Cell(0, 80),  Cell(40, 80), Break(80, 80)};
  bounds = {};
  ArrangeNear(boxes, bounds, boxes.size(), layout);
  EXPECT_FLOAT_EQ(boxes[6].y, 90);
  EXPECT_FLOAT_EQ(boxes[7].y, 90);
}

TEST(ArrangeTest, CentreCursorSkipsEmptyLinesInTheListOnly) {
  // ab CR LF CR LF cd CR: lengths [2, 0, 2]; the third line's first box is the
  // second line start among the boxes, so it takes the empty line's entry 0.
  LayoutInfo layout;
  layout.charSpacing = 10;
  layout.alignment = kAlignCenter;
  const CharBoxList before = {Cell(0, 0),   Cell(40, 0),  Break(80, 0), Break(80, 0), Break(0, 40),
                              Break(0, 40), Cell(0, 80),  Cell(40, 80), Break(80, 80)};
  CharBoxList boxes = before;
  RectF bounds{};
  ArrangeChars(boxes, u"ab\r\n\r\ncd\r", u"", bounds, boxes.size(), layout, 0);
  EXPECT_FLOAT_EQ(boxes[0].x, -5);
  EXPECT_FLOAT_EQ(boxes[1].x, 45);
  EXPECT_FLOAT_EQ(boxes[6].x, 5);
  EXPECT_FLOAT_EQ(boxes[7].x, 55);
  for (int i : {2, 3, 4, 5, 8}) EXPECT_EQ(boxes[i], before[i]) << "box " << i;
}

TEST(ArrangeTest, FirstBoxStartsALineWhateverItsKey) {
  // A single column at x = 0: its line key equals the walk's initial key,
  // and it must still be laid out as a line of its own.
  LayoutInfo layout;
  layout.vertical = 1;
  layout.charSpacing = 10;
  layout.lineSpacing = 7;
  layout.alignment = kAlignCenter;
  CharBoxList boxes = {Cell(0, 0), Cell(0, 40), Cell(0, 80), Break(0, 120)};
  RectF bounds{};
  ArrangeChars(boxes, u"abc\r", u"abc", bounds, boxes.size(), layout, 0);
  EXPECT_FLOAT_EQ(boxes[0].y, -10);
  EXPECT_FLOAT_EQ(boxes[2].y, 90);
  EXPECT_FLOAT_EQ(boxes[0].x, 0);

  // After an empty first line, the column at x = 0 is the second line.
  boxes = {Break(40, 0), Break(40, 0), Cell(0, 0), Break(0, 40)};
  bounds = {};
  layout.alignment = kAlignNear;
  ArrangeChars(boxes, u"\r\na\r", u"", bounds, boxes.size(), layout, 0);
  EXPECT_FLOAT_EQ(boxes[2].x, -7);
}

TEST(ArrangeTest, EmptyBoxesNeverMoveNorStartLines) {
  // A zero-width box on a line of its own key between two cells: it is passed
  // over, so the second cell continues the first one's line.
  LayoutInfo layout;
  layout.charSpacing = 10;
  layout.lineSpacing = 100;
  const CharBoxList before = {Cell(0, 0), RectF{40, 500, 0, 40}, Cell(40, 0), Break(80, 0)};
  for (int32_t alignment : {kAlignNear, kAlignCenter, kAlignFar, kAlignJustify, kAlignDistribute}) {
    SCOPED_TRACE(::testing::Message() << "alignment " << alignment);
    layout.alignment = alignment;
    CharBoxList boxes = before;
    RectF bounds{};
    ArrangeChars(boxes, u"a\u200Bb\r", u"a\u200Bb", bounds, boxes.size(), layout, 0);
    EXPECT_FLOAT_EQ(boxes[2].y, 0) << "no line break";
    if (alignment < kAlignJustify) {
      EXPECT_EQ(boxes[1], before[1]);
    }
    EXPECT_EQ(boxes[3], before[3]);
  }
}

}  // namespace
}  // namespace calligo
