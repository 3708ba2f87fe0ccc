// Measuring and canvas sizing through the engine, with real fonts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/lum_text_base.h"
#include "engine/measure_chars.h"
#include "engine_test_util.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/platform.h"
#include "platform/region.h"
#include "platform/string_format.h"
#include "support/pinned_fonts.h"

namespace calligo {
namespace {

using platform::IsEmptyBox;
using platform::RectF;
using testing::Break;
using testing::Cell;
using testing::Show;

TEST(MeasuringCopyTest, StandInsForUnitsAboveU0080) {
  EXPECT_EQ(MeasuringCopy(u"a\u0080\u00E9\u6211"), u"a\u0080\u6211\u6211");
  // A pair takes one full-width cell on its high half; lone halves are units above U+0080.
  EXPECT_EQ(MeasuringCopy(u"\U0001F600"), u"\u6211\u200B");
  EXPECT_EQ(MeasuringCopy(u"\xDC00\xD800"), u"\u6211\u6211");
}

// Reading the layout's cells gives, to the last bit, the bounds that a
// one-unit character range gives, for every unit: lines, line breaks, a
// surrogate pair, more units than a format takes ranges.
TEST(MeasureCharacterCells, EqualOneUnitRanges) {
  calligo::testing::PinTestFonts();
  platform::Startup();
  const platform::FontFamily family = platform::FontFamily::FromName(u"DejaVu Sans");
  ASSERT_TRUE(family.IsValid());
  const platform::Font font(family, 37.3f, platform::FontStyleRegular);
  std::u16string text = u"Ag \u6211\r\nx\U0001F600y\r";
  while (text.size() < 80) text += u"Wide words, \u6211\u6211. ";
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    platform::StringFormat format;
    format.SetAlign(platform::StringAlignmentCenter);
    if (vertical) format.SetFlags(platform::StringFormatFlagsDirectionVertical);
    const platform::Graphics graphics = platform::Graphics::ForMeasuring();
    const RectF layout{0, 0, 3000, 3000};
    std::vector<RectF> cells;
    ASSERT_EQ(graphics.MeasureCharacterCells(text, font, layout, format, &cells),
              platform::Status::Ok);
    ASSERT_EQ(cells.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      platform::StringFormat one = format;
      const platform::CharacterRange range{static_cast<int32_t>(i), 1};
      one.SetMeasurableCharacterRanges({&range, 1});
      platform::Region region;
      ASSERT_EQ(graphics.MeasureCharacterRanges(text, font, layout, one, {&region, 1}),
                platform::Status::Ok);
      const RectF want = region.GetBounds();
      EXPECT_TRUE(std::memcmp(&cells[i], &want, sizeof want) == 0) << "unit " << i;
    }
  }
}

TEST(MeasuringCopyTest, SanitizeMeasuredBox) {
  EXPECT_EQ(SanitizeMeasuredBox({1, 2, 10000, 10000}), (RectF{1, 2, 10000, 10000}));
  EXPECT_EQ(SanitizeMeasuredBox({1, 2, 10000.5f, 3}), RectF{});
  EXPECT_EQ(SanitizeMeasuredBox({1, 2, 3, 20000}), RectF{});
  EXPECT_EQ(SanitizeMeasuredBox({NAN, 2, 3, 3}), RectF{});
  EXPECT_EQ(SanitizeMeasuredBox({1, 2, NAN, 3}), RectF{});
}

TEST(MeasuringCopyTest, MinimumCorner) {
  struct Case {
    const char* name;
    CharBoxList boxes;
    platform::PointF corner;
  };
  const Case cases[] = {
      {"first box sets the corner", {Cell(20, 5), Cell(60, 5)}, {20, 5}},
      {"later boxes lower it", {Cell(20, 5), Cell(10, 45)}, {10, 5}},
      {"small first box anchors the origin", {Break(0, 0), Cell(20, 5)}, {0, 0}},
      {"anchored corner can only go below", {Break(0, 0), Cell(-3, 5), Cell(20, -2)}, {-3, -2}},
      {"boxes below 1 px are ignored", {Cell(20, 5), Cell(5, 0, 0.5f, 40)}, {20, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MinimumCorner(c.boxes), c.corner);
  }
}

// The arranged boxes move the text by the lower of the measured corner and
// their own minimum, per axis, but never so far that the farthest box ends
// beyond the measured size; boxes below 1 px take no part, as in the
// measured corner.
TEST(MeasuringCopyTest, NormalisingCorner) {
  struct Case {
    const char* name;
    platform::PointF measured;
    CharBoxList arranged;
    SizeF size;  // measured size: bounds over the origin and the arranged boxes
    platform::PointF corner;
  };
  const Case cases[] = {
      {"nothing moved before the measured corner", {20, 5}, {Cell(20, 5), Cell(70, 5)},
       {110, 45}, {20, 5}},
      {"a box moved left of it", {20, 5}, {Cell(-70, 5), Cell(70, 5)}, {180, 45}, {-70, 5}},
      {"a box moved above it", {20, 5}, {Cell(20, 5), Cell(60, -25)}, {100, 70}, {20, -25}},
      {"each axis on its own", {20, 5}, {Cell(-7, 9), Cell(30, -3)}, {77, 52}, {-7, -3}},
      {"between the origin and the measured corner", {20, 5}, {Cell(12, 5)}, {52, 45}, {12, 5}},
      {"boxes below 1 px take no part", {20, 5},
       {Cell(20, 5), Cell(-50, -50, 0.5f, 40), Break(-60, -60)}, {110, 95}, {20, 5}},
      {"boxes moved away from a corner before the origin", {-60, 0}, {Cell(0, 0), Cell(90, 0)},
       {130, 40}, {0, 0}},
      {"only as far as the far edge needs", {-60, 0}, {Cell(10, 0), Cell(60, 0)}, {100, 40},
       {0, 0}},
      {"a far edge within the size leaves the corner", {-60, 0}, {Cell(-60, 0), Cell(20, 0)},
       {120, 40}, {-60, 0}},
      {"a size that holds no box leaves the lower corner", {5, 5}, {Cell(20, 5)}, {0, 0},
       {5, 5}},
      {"no boxes", {3, 4}, {}, {0, 0}, {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormalisingCorner(c.measured, c.arranged, c.size), c.corner);
  }
}

// A request with the pinned fonts; each test changes what it needs.
class EngineMeasureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::PinTestFonts();
    platform::Startup();
  }
  void SetUp() override {
    font.faceName = u"DejaVu Sans";
    font.size = 40;
    layout.margin = 0;
  }

  // SetRequest, PrepareText, MeasureCanvas on a fresh engine; the measured
  // value is kept in `measured`, its text in `prepared`.
  CanvasSize Measure(const std::u16string& text) {
    engine = std::make_unique<CLumTextBase>();
    engine->SetRequest(text, &font, &style, &layout);
    measured = engine->MeasureCanvas(engine->PrepareText());
    prepared = measured.preparedText;
    return measured.canvas;
  }

  FontInfo font;
  StyleInfo style;
  LayoutInfo layout;
  std::unique_ptr<CLumTextBase> engine;
  MeasuredText measured;
  std::u16string prepared;
};

TEST_F(EngineMeasureTest, OneBoxPerUnitInBatches) {
  for (size_t n : {1u, 31u, 32u, 40u, 64u, 65u}) {
    SCOPED_TRACE(n);
    const CanvasSize canvas = Measure(std::u16string(n, u'x'));
    ASSERT_EQ(measured.boxes.size(), n + 1);
    EXPECT_GT(canvas.width, 1);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_FALSE(IsEmptyBox(measured.boxes[i])) << "box " << i;
      if (i > 0) {
        EXPECT_GT(measured.boxes[i].x, measured.boxes[i - 1].x) << "box " << i;
      }
    }
    EXPECT_TRUE(IsEmptyBox(measured.boxes[n])) << "the closing CR";
  }
}

TEST_F(EngineMeasureTest, NonAsciiMeasuresFullWidth) {
  Measure(u"\u00E9\u6211\u0080\U0001F600");
  const CharBoxList& b = measured.boxes;
  ASSERT_EQ(b.size(), 6u);
  EXPECT_FLOAT_EQ(b[0].width, b[1].width);
  EXPECT_FLOAT_EQ(b[3].width, b[1].width) << "the pair's high half";
  EXPECT_TRUE(IsEmptyBox(b[4])) << "the pair's low half";
  EXPECT_GT(b[1].width, 0.8f * 40);  // an ideograph's cell is about one em
  EXPECT_EQ(b[0].x, 0.0f);
  EXPECT_EQ(b[0].y, 0.0f);
}

TEST_F(EngineMeasureTest, LeadingLineBreakKeepsTheCornerAtTheOrigin) {
  layout.lineSpacing = 0;
  Measure(u"ab");
  const RectF oneLine = measured.boxes[0];
  Measure(u"\r\nab");
  const RectF secondLine = measured.boxes[2];
  EXPECT_FLOAT_EQ(secondLine.x, oneLine.x);
  EXPECT_GT(secondLine.y, oneLine.y + 0.5f * 40) << "not shifted up to the origin";
}

TEST_F(EngineMeasureTest, SpacingAddsExactlyToTheCanvas) {
  struct Case {
    const char* name;
    std::u16string text;
    int32_t vertical, charSpacing, lineSpacing, alignment;
    int32_t dw, dh;
  };
  const Case cases[] = {
      {"char spacing, near", u"abc", 0, 50, 0, kAlignNear, 100, 0},
      {"char spacing, vertical", u"\u6211\u6211\u6211", 1, 50, 0, kAlignNear, 0, 100},
      {"line spacing", u"ab\r\ncd", 0, 0, 30, kAlignNear, 0, 30},
      {"line spacing, vertical", u"\u6211\u6211\r\n\u6211\u6211", 1, 0, 30, kAlignNear, 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout.vertical = c.vertical;
    layout.alignment = c.alignment;
    layout.charSpacing = 0;
    layout.lineSpacing = 0;
    const CanvasSize plain = Measure(c.text);
    layout.charSpacing = c.charSpacing;
    layout.lineSpacing = c.lineSpacing;
    const CanvasSize spaced = Measure(c.text);
    EXPECT_EQ(spaced.width - plain.width, c.dw);
    EXPECT_EQ(spaced.height - plain.height, c.dh);
  }
}

// The family used travels in the measured value; the record keeps the name
// it was given.
TEST_F(EngineMeasureTest, MissingFaceFallsBack) {
  font.faceName = u"No Such Family 1234";
  const CanvasSize canvas = Measure(u"ab");
  EXPECT_EQ(Show(measured.faceName), Show(kDefaultFaceName));
  EXPECT_EQ(Show(font.faceName), Show(u"No Such Family 1234"));
  EXPECT_GT(canvas.width, 1);
}

TEST_F(EngineMeasureTest, NothingToMeasure) {
  // An empty prepared text, or an engine without all its records, gives no
  // canvas.
  engine = std::make_unique<CLumTextBase>();
  engine->SetRequest(u"", &font, &style, &layout);
  EXPECT_EQ(engine->MeasureCanvas(u"").canvas, CanvasSize{});

  CLumTextBase unbound;
  const std::u16string text = u"ab\r";
  EXPECT_EQ(unbound.MeasureCanvas(text).canvas, CanvasSize{});
  engine->SetRequest(u"ab", &font, nullptr, &layout);
  EXPECT_EQ(engine->MeasureCanvas(text).canvas, CanvasSize{});
}

TEST_F(EngineMeasureTest, WrapIntoTheBox) {
  // Ten ideographs of one em in a box about four ems wide: re-wrapped into
  // lines of at most four, each box list entry matching the new text.
  layout.fitMode = 2;
  layout.boxWidth = 4.2f * 40 / 10;
  layout.boxHeight = 100;
  const std::u16string text(10, u'\u6211');
  const CanvasSize canvas = Measure(text);
  EXPECT_EQ(Show(prepared), Show(u"\u6211\u6211\u6211\u6211\r\n\u6211\u6211\u6211\u6211\r\n"
                                 u"\u6211\u6211\r"));
  EXPECT_EQ(measured.boxes.size(), prepared.size());
  EXPECT_LE(canvas.width, 4.2f * 40 + 1);
  EXPECT_EQ(measured.scaleX, 1.0f);
  EXPECT_EQ(measured.scaleY, 1.0f);

  // Stretch mode 2: the height takes the box's exactly.
  layout.stretchMode = 2;
  layout.boxHeight = 50;
  EXPECT_EQ(Measure(text).height, 501);
}

TEST_F(EngineMeasureTest, JustifiedLinesSpanTheBox) {
  layout.fitMode = 2;
  layout.boxWidth = 4.2f * 40 / 10;
  layout.alignment = kAlignJustify;
  const CanvasSize canvas = Measure(std::u16string(10, u'\u6211'));
  const CharBoxList& b = measured.boxes;
  ASSERT_EQ(b.size(), 15u);
  EXPECT_NEAR(b[3].x + b[3].width - b[0].x, 4.2f * 40, 1e-3);   // stretched
  EXPECT_NEAR(b[13].x - (b[12].x + b[12].width), 0, 1e-3);    // the last line is not
  EXPECT_GE(canvas.width, 4.2f * 40 + 1);
}

// Spacing and alignment that move a box before the measured corner: every
// box stays on the canvas, the canvas keeps the measured size, and lines keep
// their alignment.
TEST_F(EngineMeasureTest, ArrangedBoxesStayOnTheCanvas) {
  enum Keep { kKeepNear, kKeepCentre, kKeepFar, kKeepNone };
  struct Case {
    const char* name;
    std::u16string text;
    int32_t vertical, charSpacing, lineSpacing, alignment, fitMode;
    float boxWidth;  // fit mode 2, units of 10 px
    Keep keep;       // the line alignment that must survive
  };
  const Case cases[] = {
      {"far lines with char spacing", u"WWWW\r\nWW", 0, 30, 0, kAlignFar, 0, 0, kKeepFar},
      {"centred lines with char spacing", u"WWWW\r\nWW", 0, 30, 0, kAlignCenter, 0, 0, kKeepCentre},
      {"columns pushed left by line spacing", u"春眠\r\n不觉", 1, 0, 60, kAlignNear, 0, 0,
       kKeepNear},
      {"wrapped into a box, centred", u"ABCDEF", 0, 15, 0, kAlignCenter, 2, 20, kKeepCentre},
      {"negative char spacing", u"ABC", 0, -80, 0, kAlignNear, 0, 0, kKeepNone},
      {"negative line spacing", u"AB\r\nCD", 0, 0, -150, kAlignNear, 0, 0, kKeepNear},
      {"negative line spacing, vertical", u"春眠\r\n不觉", 1, 0, -150, kAlignNear, 0, 0,
       kKeepNear},
  };
  font.size = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout.vertical = c.vertical;
    layout.charSpacing = c.charSpacing;
    layout.lineSpacing = c.lineSpacing;
    layout.alignment = c.alignment;
    layout.fitMode = c.fitMode;
    layout.boxWidth = c.boxWidth;
    layout.boxHeight = 30;
    const CanvasSize canvas = Measure(c.text);
    ASSERT_GT(canvas.width, 1);
    const CharBoxList& b = measured.boxes;
    ASSERT_EQ(b.size(), prepared.size());

    // Lines by the unit index of their first box: extents along the line.
    struct Extent { float start = 1e9f, end = -1e9f; };
    std::vector<Extent> lines(1);
    for (size_t i = 0; i < b.size(); ++i) {
      if (prepared[i] == u'\n') lines.emplace_back();
      if (IsEmptyBox(b[i])) continue;
      EXPECT_GE(b[i].x, 0.0f) << "box " << i;
      EXPECT_GE(b[i].y, 0.0f) << "box " << i;
      EXPECT_LE(b[i].x + b[i].width, static_cast<float>(canvas.width)) << "box " << i;
      EXPECT_LE(b[i].y + b[i].height, static_cast<float>(canvas.height)) << "box " << i;
      const float along = c.vertical != 0 ? b[i].y : b[i].x;
      const float extent = c.vertical != 0 ? b[i].height : b[i].width;
      lines.back().start = std::min(lines.back().start, along);
      lines.back().end = std::max(lines.back().end, along + extent);
    }
    if (c.keep != kKeepNone) {
      ASSERT_GE(lines.size(), 2u);
    }
    for (size_t k = 1; k < lines.size(); ++k) {
      SCOPED_TRACE(k);
      switch (c.keep) {
        case kKeepNear:
          EXPECT_NEAR(lines[k].start, lines[0].start, 1.0f);
          break;
        case kKeepCentre:
          EXPECT_NEAR(lines[k].start + lines[k].end, lines[0].start + lines[0].end, 2.0f);
          break;
        case kKeepFar:
          EXPECT_NEAR(lines[k].end, lines[0].end, 1.0f);
          break;
        case kKeepNone:
          break;
      }
    }
  }
}

// Measuring only reads the records: whatever a request works out (the fit
// scales, whole text laid out horizontally) travels in the measured value,
// so the same records measure the same way again.
TEST_F(EngineMeasureTest, RecordsAreOnlyRead) {
  font.faceName = u"No Such Family 1234";
  layout.wholeText = 1;
  layout.vertical = 1;
  layout.fitMode = 1;
  layout.boxWidth = 3;
  layout.boxHeight = 3;
  layout.scaleX = 0.25f;
  layout.scaleY = 0.75f;
  auto measure = [&] {
    CLumTextBase engine;
    engine.SetRequest(u"ab\r\ncd", &font, &style, &layout);
    return engine.MeasureCanvas(engine.PrepareRequestText());
  };
  const MeasuredText first = measure();
  EXPECT_EQ(Show(font.faceName), Show(u"No Such Family 1234"));
  EXPECT_EQ(layout.vertical, 1);
  EXPECT_EQ(layout.scaleX, 0.25f);
  EXPECT_EQ(layout.scaleY, 0.75f);
  EXPECT_FALSE(first.vertical);
  EXPECT_LT(first.scaleX, 1.0f);
  const MeasuredText second = measure();
  EXPECT_EQ(Show(second.preparedText), Show(first.preparedText));
  EXPECT_EQ(second.boxes, first.boxes);
  EXPECT_EQ(second.canvas, first.canvas);
  EXPECT_EQ(second.scaleX, first.scaleX);
  EXPECT_EQ(second.scaleY, first.scaleY);
}

}  // namespace
}  // namespace calligo
