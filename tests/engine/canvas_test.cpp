#include "engine/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/rewrap.h"
#include "engine_test_util.h"

namespace calligo {
namespace {

using platform::RectF;
using platform::SizeF;
using testing::Break;
using testing::Cell;
using testing::Show;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(CanvasTest, SizeFromMeasuredSize) {
  struct Case {
    const char* name;
    SizeF measured;
    int32_t italic, size, vertical;
    float margin;
    CanvasSize expected;
  };
  const Case cases[] = {
      {"whole size", {120.0f, 40.0f}, 0, 100, 0, 0, {121, 41}},
      {"fractions truncate", {120.5f, 40.2f}, 0, 100, 0, 0, {121, 41}},
      {"italic size 100, horizontal", {120, 40}, 1, 100, 0, 0, {141, 41}},
      {"italic size 100, vertical", {120, 40}, 1, 100, 1, 0, {121, 61}},
      {"italic size 33, horizontal", {120, 40}, 1, 33, 0, 0, {127, 41}},
      {"italic size 33, vertical", {120, 40}, 1, 33, 1, 0, {121, 47}},
      {"margin 25", {120, 40}, 0, 100, 0, 25.0f, {146, 66}},
      {"margin 25.9 acts as 25", {120, 40}, 0, 100, 0, 25.9f, {146, 66}},
      {"italic and margin", {120, 40}, 1, 100, 0, 10.0f, {151, 51}},
      {"nothing measured", {0, 0}, 0, 100, 0, 0, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontInfo font;
    font.italic = c.italic;
    font.size = c.size;
    LayoutInfo layout;
    layout.vertical = c.vertical;
    layout.margin = c.margin;
    CharBoxList boxes;
    EXPECT_EQ(CanvasFromMeasured(c.measured, font, layout, boxes), c.expected);
  }
}

TEST(CanvasTest, MarginMovesNonEmptyBoxesByHalf) {
  FontInfo font;
  LayoutInfo layout;
  layout.margin = 25.9f;
  CharBoxList boxes = {Cell(0, 0), Break(40, 0), Cell(40, 0)};
  ASSERT_TRUE(CanvasFromMeasured({80, 40}, font, layout, boxes));
  EXPECT_EQ(boxes[0], Cell(12.5f, 12.5f));
  EXPECT_EQ(boxes[1], Break(40, 0));
  EXPECT_EQ(boxes[2], Cell(52.5f, 12.5f));
}

TEST(CanvasTest, ValuesThatCannotBeWholePixelsGiveNoCanvas) {
  struct Case {
    const char* name;
    SizeF measured;
    float margin;
    int32_t italicSize;  // 0: upright
  };
  const Case cases[] = {
      {"NaN width", {kNaN, 40}, 0, 0},
      {"infinite height", {120, kInf}, 0, 0},
      {"width beyond 32 bits", {3e9f, 40}, 0, 0},
      {"NaN margin", {120, 40}, kNaN, 0},
      {"infinite margin", {120, 40}, -kInf, 0},
      {"margin pushes past 32 bits", {2.1e9f, 40}, 1e8f, 0},
      {"italic allowance pushes past 32 bits", {2.1e9f, 40}, 0, std::numeric_limits<int32_t>::max()},
      {"negative margin beyond the size", {120, 40}, -100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontInfo font;
    font.italic = c.italicSize != 0;
    font.size = c.italicSize;
    LayoutInfo layout;
    layout.margin = c.margin;
    CharBoxList boxes = {Cell(0, 0)};
    EXPECT_FALSE(CanvasFromMeasured(c.measured, font, layout, boxes));
    EXPECT_EQ(boxes[0], Cell(0, 0)) << "boxes stay put when there is no canvas";
  }
}

TEST(FitTest, ScaleIntoBox) {
  struct Case {
    const char* name;
    SizeF measured;
    float boxWidth, boxHeight;
    int32_t limit;
    float maxX, maxY;
    float scaleX, scaleY;
    SizeF fitted;
  };
  const Case cases[] = {
      {"shrinks only", {400, 100}, 20, 20, 0, 1, 1, 0.5f, 1, {200, 100}},
      {"limited", {400, 100}, 20, 20, 1, 0.3f, 1, 0.3f, 1, {120, 100}},
      {"nothing measured", {0, 0}, 20, 0, 0, 1, 1, 1, 1, {0, 0}},
      {"negative box", {400, 100}, -20, 20, 0, 1, 1, 0, 1, {0, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutInfo layout;
    layout.boxWidth = c.boxWidth;
    layout.boxHeight = c.boxHeight;
    layout.limitScale = c.limit;
    layout.maxScaleX = c.maxX;
    layout.maxScaleY = c.maxY;
    SizeF size = c.measured;
    ScaleIntoBox(size, layout);
    EXPECT_FLOAT_EQ(layout.scaleX, c.scaleX);
    EXPECT_FLOAT_EQ(layout.scaleY, c.scaleY);
    EXPECT_FLOAT_EQ(size.width, c.fitted.width);
    EXPECT_FLOAT_EQ(size.height, c.fitted.height);
  }
}

TEST(FitTest, StretchAcrossTheLines) {
  struct Case {
    const char* name;
    int32_t stretchMode, vertical;
    SizeF measured;
    float scaleX, scaleY;
    SizeF fitted;
  };
  // Box 5 × 15 (50 × 150 pixels).
  const Case cases[] = {
      {"mode 2, horizontal: height takes the box", 2, 0, {300, 100}, 1, 1, {300, 150}},
      {"mode 2 does nothing in vertical text", 2, 1, {300, 100}, 1, 1, {300, 100}},
      {"mode 1, vertical: width takes the box", 1, 1, {100, 300}, 0.5f, 1, {50, 300}},
      {"mode 1 does nothing in horizontal text", 1, 0, {100, 300}, 1, 1, {100, 300}},
      {"mode 3, horizontal", 3, 0, {300, 300}, 1, 0.5f, {300, 150}},
      {"mode 3, vertical", 3, 1, {300, 300}, 1.0f / 6.0f, 1, {50, 300}},
      {"nothing measured", 3, 0, {0, 0}, 1, 1, {0, 150}},
      {"other modes", 7, 0, {300, 300}, 1, 1, {300, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutInfo layout;
    layout.boxWidth = 5;
    layout.boxHeight = 15;
    layout.stretchMode = c.stretchMode;
    layout.vertical = c.vertical;
    SizeF size = c.measured;
    StretchToBox(size, layout);
    EXPECT_FLOAT_EQ(layout.scaleX, c.scaleX);
    EXPECT_FLOAT_EQ(layout.scaleY, c.scaleY);
    EXPECT_EQ(size, c.fitted);
  }
}

TEST(FitTest, ClampScale) {
  EXPECT_EQ(ClampScale(kNaN), 1.0f);
  EXPECT_EQ(ClampScale(kInf), 1.0f);
  EXPECT_EQ(ClampScale(-kInf), 0.0f);
  EXPECT_EQ(ClampScale(0.25f), 0.25f);
}

TEST(RewrapTest, BreaksByFirstPassBoxes) {
  struct Case {
    const char* name;
    int32_t vertical, leftToRight;
    std::u16string text;
    CharBoxList boxes;
    std::u16string expected;
  };
  // 40-px cells in a 100-px box: two per line.
  auto row = [](int count) {
    CharBoxList boxes;
    for (int i = 0; i < count; ++i) boxes.push_back(Cell(40.0f * i, 0));
    boxes.push_back(Break(40.0f * count, 0));
    return boxes;
  };
  auto column = [](int count) {
    CharBoxList boxes;
    for (int i = 0; i < count; ++i) boxes.push_back(Cell(0, 40.0f * i));
    boxes.push_back(RectF{0, 40.0f * count, 40, 0});
    return boxes;
  };
  const Case cases[] = {
      {"third character starts a line", 0, 1, u"abc\r", row(3), u"ab\r\nc\r"},
      {"right to left reverses each line", 0, 0, u"abcde\r", row(5), u"ba\r\ndc\r\ne\r"},
      {"columns, right to left", 1, 0, u"abcdef\r", column(6), u"ab\r\ncd\r\nef\r"},
      {"columns, left to right: lines reversed", 1, 1, u"abcdef\r", column(6),
       u"ef\r\ncd\r\nab\r"},
      {"own breaks stay, the line start returns", 0, 1, u"ab\r\ncd\r",
       {Cell(0, 0), Cell(40, 0), Break(80, 0), Break(80, 0), Cell(0, 40), Cell(40, 40),
        Break(80, 40)},
       u"ab\r\ncd\r"},
      {"a lone LF becomes CR LF", 0, 1, u"ab\ncd\r",
       {Cell(0, 0), Cell(40, 0), Break(80, 0), Cell(0, 40), Cell(40, 40), Break(80, 40)},
       u"ab\r\ncd\r"},
      {"a lone CR stays inside its line", 0, 1, u"a\rb\r",
       {Cell(0, 0), Break(40, 0), Cell(0, 40), Break(40, 40)}, u"a\rb\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutInfo layout;
    layout.fitMode = 2;
    layout.boxWidth = 10;
    layout.boxHeight = 10;
    layout.vertical = c.vertical;
    layout.leftToRight = c.leftToRight;
    EXPECT_EQ(Show(RewrapText(c.boxes, c.text, layout)), Show(c.expected));
  }
}

}  // namespace
}  // namespace calligo
