// Layout as measured: one cell per unit, line breaks, batches of ranges,
// alignment, wrapping, vertical columns, and refused input.

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <random>

#include "text_support.h"

namespace calligo::platform::testing {
namespace {

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { UsePinnedFonts(); }
  FontFamily cjk_ = FontFamily::FromName(u"Noto Sans CJK SC");
  Font font_{cjk_, 40, FontStyleRegular};
  // Noto Sans CJK SC: ascender 1.16 em, descender 0.288 em, no line gap.
  float line_ = 40 * 1.448f;
};

TEST_F(LayoutTest, OneBoxPerUnitAndEmptyLineBreaks) {
  struct Case {
    const char* name;
    std::u16string_view text;
    std::vector<int> breaks;  // units with empty boxes
    int lines;
  } cases[] = {
      {"plain", u"你好ab", {}, 1},
      {"lf", u"你\n好", {1}, 2},
      {"crlf", u"你\r\n好", {1, 2}, 2},
      {"lone cr", u"你\r好", {1}, 2},
      {"cr cr lf", u"你\r\r\n好", {1, 2, 3}, 3},
      {"trailing break opens no line", u"你好\r", {2}, 1},
      {"only breaks", u"\n\n", {0, 1}, 2},
      {"surrogate pair", u"a\U00020000b", {2}, 1},  // the low unit is empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RectF bounds = Measure(c.text, font_, {}, Format(0));
    EXPECT_NEAR(bounds.height, c.lines * line_, 1e-3);
    const auto boxes = UnitBoxes(c.text, font_, {0, 0, bounds.width * 1.01f, bounds.height * 1.01f},
                                 Format(0));
    ASSERT_EQ(boxes.size(), c.text.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      SCOPED_TRACE(i);
      const bool isBreak = std::find(c.breaks.begin(), c.breaks.end(), int(i)) != c.breaks.end();
      EXPECT_EQ(IsEmptyBox(boxes[i]), isBreak) << Show(boxes[i]);
      if (!isBreak) {
        EXPECT_NEAR(boxes[i].height, line_, 1e-3);
      }
    }
  }
}

TEST_F(LayoutTest, BatchesOfRangesMatchOneByOne) {
  // 40 units: two batches of 32 and 8, eight of 5, and forty of 1.
  std::u16string text;
  for (int i = 0; i < 40; ++i) text += (i % 7 == 6) ? u'\n' : static_cast<char16_t>(u'我' + i);
  text[10] = u'A';
  text[11] = u'g';
  const RectF bounds = Measure(text, font_, {}, Format(1));
  const RectF rect{bounds.x, bounds.y, bounds.width * 1.01f, bounds.height * 1.01f};
  const auto one = UnitBoxes(text, font_, rect, Format(1), 1);
  for (int batch : {32, 5}) {
    SCOPED_TRACE(batch);
    EXPECT_EQ(UnitBoxes(text, font_, rect, Format(1), batch), one);
  }
  // A range of several units covers their cells, one rectangle per line.
  StringFormat f = Format(1);
  const CharacterRange whole[] = {{0, 40}, {3, 2}, {39, 10}, {40, 5}, {-3, 4}};
  f.SetMeasurableCharacterRanges(whole);
  std::vector<Region> regions(5);
  ASSERT_EQ(Graphics::ForMeasuring().MeasureCharacterRanges(text, font_, rect, f, regions),
            Status::Ok);
  EXPECT_EQ(regions[0].Rects().size(), 6u);
  RectF all = one[0];
  for (const RectF& b : one) {
    if (IsEmptyBox(b)) continue;
    const float right = std::max(all.Right(), b.Right()), bottom = std::max(all.Bottom(), b.Bottom());
    all.x = std::min(all.x, b.x), all.y = std::min(all.y, b.y);
    all.width = right - all.x, all.height = bottom - all.y;
  }
  EXPECT_TRUE(Near(regions[0].GetBounds(), all, 1e-3)) << Show(regions[0].GetBounds());
  EXPECT_NEAR(all.width, bounds.width, 1e-3);
  EXPECT_FLOAT_EQ(regions[1].GetBounds().width, one[3].width + one[4].width);
  EXPECT_EQ(regions[2].GetBounds(), one[39]);  // clipped to the text
  EXPECT_TRUE(regions[3].Rects().empty());     // wholly beyond the text
  EXPECT_EQ(regions[4].GetBounds(), one[0]);
  // Fewer regions than ranges is refused.
  std::vector<Region> few(2);
  EXPECT_EQ(Graphics::ForMeasuring().MeasureCharacterRanges(text, font_, rect, f, few),
            Status::InvalidParameter);
}

TEST_F(LayoutTest, KeptLayoutFollowsChangesOfTheText) {
  // The same buffer changed in place between calls is measured anew.
  std::u16string text = u"ab";
  const float narrow = Measure(text, font_, {}, Format(0)).width;
  text[0] = u'我';
  EXPECT_GT(Measure(text, font_, {}, Format(0)).width, narrow + 10);
  EXPECT_GT(UnitBoxes(text, font_, {}, Format(0))[0].width, 39.9f);
  text[0] = u'a';
  EXPECT_EQ(Measure(text, font_, {}, Format(0)).width, narrow);
  EXPECT_GT(Measure(text, Font(cjk_, 40, FontStyleBold), {}, Format(0)).width, narrow);  // bold face
}

TEST_F(LayoutTest, AlignmentInsideAndAroundTheRectangle) {
  // Two lines of 3 and 1 ideographs, 120 and 40 pixels long.
  const std::u16string_view text = u"我我我\n我";
  struct Case {
    int32_t align;
    RectF rect;
    float line0, line1;  // left edge of each line's first cell
  } cases[] = {
      {0, {10, 5, 200, 0}, 10, 10},
      {1, {10, 5, 200, 0}, 50, 90},
      {2, {10, 5, 200, 0}, 90, 170},
      {3, {10, 5, 200, 0}, 10, 10},  // justify and distribute lay out as near
      {4, {10, 5, 200, 0}, 10, 10},
      {0, {10, 5, 0, 0}, 10, 10},
      {1, {10, 5, 0, 0}, -50, -10},  // centred on x
      {2, {10, 5, 0, 0}, -110, -30},  // ending at x
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "align " << c.align << " width " << c.rect.width);
    const auto boxes = UnitBoxes(text, font_, c.rect, Format(c.align));
    EXPECT_NEAR(boxes[0].x, c.line0, 1e-3);
    EXPECT_NEAR(boxes[4].x, c.line1, 1e-3);
    EXPECT_NEAR(boxes[0].y, 5, 1e-3);
    EXPECT_NEAR(boxes[4].y, 5 + line_, 1e-3);
    const RectF bounds = Measure(text, font_, c.rect, Format(c.align));
    EXPECT_NEAR(bounds.x, std::min(c.line0, c.line1), 1e-3);
    EXPECT_NEAR(bounds.width, 120, 1e-3);
  }
}

TEST_F(LayoutTest, LongLinesWrapAtBreakOpportunities) {
  const Font latin(FontFamily::FromName(u"DejaVu Sans"), 20, FontStyleRegular);
  const std::u16string_view text = u"alpha beta gamma";
  const float alphaBeta = Measure(u"alpha beta", latin, {}, Format(0)).width;
  const auto boxes = UnitBoxes(text, latin, {0, 0, alphaBeta + 1, 0}, Format(0));
  EXPECT_EQ(boxes[6].y, boxes[0].y);  // "beta" stays on the first line
  EXPECT_GT(boxes[11].y, boxes[0].y);  // "gamma" starts the second
  EXPECT_EQ(boxes[11].x, 0);
  // A word longer than the width breaks between characters.
  const auto narrow = UnitBoxes(u"我我我", font_, {0, 0, 90, 0}, Format(0));
  EXPECT_EQ(narrow[1].y, narrow[0].y);
  EXPECT_NEAR(narrow[2].y, line_, 1e-3);
  // Exactly as wide as the rectangle: no wrap.
  const auto exact = UnitBoxes(u"我我我", font_, {0, 0, 120, 0}, Format(0));
  EXPECT_EQ(exact[2].y, 0);
}

TEST_F(LayoutTest, VerticalColumnsRunRightToLeft) {
  // Column 1: 中 (upright), A (turned), 、 (upright vertical form); column 2: 文.
  const std::u16string_view text = u"中A、\n文";
  const float advanceA = Measure(u"A", font_, {}, Format(0)).width;
  struct Case {
    RectF rect;
    float firstRight;
  } cases[] = {{{0, 0, 300, 400}, 300}, {{50, 0, 0, 0}, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstRight);
    const auto boxes = UnitBoxes(text, font_, c.rect, Format(0, true));
    EXPECT_NEAR(boxes[0].x, c.firstRight - line_, 1e-3);
    EXPECT_NEAR(boxes[0].width, line_, 1e-3);
    EXPECT_NEAR(boxes[0].height, 40, 1e-3);       // vertical advance of an ideograph
    EXPECT_NEAR(boxes[1].y, 40, 1e-3);
    EXPECT_NEAR(boxes[1].height, advanceA, 1e-3);  // horizontal advance along the column
    EXPECT_NEAR(boxes[2].y, 40 + advanceA, 1e-3);
    EXPECT_NEAR(boxes[4].x, c.firstRight - 2 * line_, 1e-3);
    EXPECT_NEAR(boxes[4].y, 0, 1e-3);
    const RectF bounds = Measure(text, font_, c.rect, Format(0, true));
    EXPECT_NEAR(bounds.x, c.firstRight - 2 * line_, 1e-3);
    EXPECT_NEAR(bounds.width, 2 * line_, 1e-3);
  }
  // The turned A lies across the column: its ink is wider than tall, as the
  // upright A's ink is taller than wide.
  const RectF turned = Ink(u"A", cjk_, 0, 40, {}, Format(0, true));
  const RectF upright = Ink(u"A", cjk_, 0, 40, {}, Format(0));
  EXPECT_NEAR(turned.width, upright.height, 1e-3);
  EXPECT_NEAR(turned.height, upright.width, 1e-3);
  // The ideographic comma takes its vertical form: ink in the upper right of
  // its cell instead of the lower left.
  const auto comma = UnitBoxes(u"、", font_, {}, Format(0, true));
  const RectF commaInk = Ink(u"、", cjk_, 0, 40, {}, Format(0, true));
  EXPECT_GT(commaInk.x, comma[0].x + comma[0].width / 2);
  EXPECT_LT(commaInk.Bottom(), comma[0].y + comma[0].height / 2);
  // Centred along the column within the rectangle's height.
  const auto centred = UnitBoxes(u"中文", font_, {0, 0, 100, 200}, Format(1, true));
  EXPECT_NEAR(centred[0].y, 60, 1e-3);
}

TEST_F(LayoutTest, ArbitraryTextKeepsMeasuringAndDrawingInStep) {
  // Random units (lone surrogates, controls, breaks, marks, ideographs,
  // Latin, characters no font has) in random formats and rectangles: every
  // unit gets one region, cells lie within the bounding box, and drawing
  // succeeds.
  const uint32_t seed = 20240611;
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  const char16_t pool[] = {u'a',    u'W',    u' ',    u'\t',   u'\r',   u'\n',   u'\0',
                           0xD840,  0xDC00,  0x0301,  u'我',   u'、',   u'（',   0xFFFF,
                           0x10FF,  0x0627,  0x200D,  u'1',    u'-',    0xE000};
  for (int round = 0; round < 40; ++round) {
    std::u16string text(rng() % 60, u' ');
    for (char16_t& c : text) c = pool[rng() % std::size(pool)];
    const StringFormat format = Format(static_cast<int32_t>(rng() % 5), rng() % 2 == 0);
    const RectF rect{static_cast<float>(rng() % 200) - 100, static_cast<float>(rng() % 200) - 100,
                     static_cast<float>(rng() % 3 == 0 ? 0 : rng() % 400),
                     static_cast<float>(rng() % 3 == 0 ? 0 : rng() % 400)};
    const Font font(rng() % 2 ? cjk_ : FontFamily::FromName(u"DejaVu Sans"),
                    static_cast<float>(1 + rng() % 80), static_cast<int32_t>(rng() % 4));
    const RectF bounds = Measure(text, font, rect, format);
    const auto boxes = UnitBoxes(text, font, rect, format);
    ASSERT_EQ(boxes.size(), text.size());
    for (const RectF& b : boxes) {
      if (IsEmptyBox(b)) continue;
      EXPECT_GE(b.x, bounds.x - 1e-2f);
      EXPECT_GE(b.y, bounds.y - 1e-2f);
      EXPECT_LE(b.Right(), bounds.Right() + 1e-2f);
      EXPECT_LE(b.Bottom(), bounds.Bottom() + 1e-2f);
    }
    Path p;
    EXPECT_EQ(p.AddString(text, font.Family(), font.Style(), font.EmSize(), rect, format),
              Status::Ok);
  }
}

TEST_F(LayoutTest, RefusedInputLaysOutNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float em;
    RectF rect;
  } cases[] = {
      {"zero em", 0, {}},          {"negative em", -12, {}}, {"nan em", nan, {}},
      {"infinite em", inf, {}},    {"huge em", 3e6f, {}},    {"nan rect", 40, {nan, 0, 0, 0}},
      {"infinite rect", 40, {0, 0, inf, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Path p;
    EXPECT_EQ(p.AddString(u"你好A", cjk_, 0, c.em, c.rect, Format(1)), Status::InvalidParameter);
    EXPECT_TRUE(p.IsEmpty());
    const Font font(cjk_, c.em, 0);
    RectF box{1, 2, 3, 4};
    const Graphics g = Graphics::ForMeasuring();
    EXPECT_EQ(g.MeasureString(u"你好", font, c.rect, Format(0), &box), Status::InvalidParameter);
    EXPECT_EQ(box, RectF{});
  }
  Path p;
  EXPECT_EQ(p.AddString(u"A", FontFamily{}, 0, 20, {}, Format(0)), Status::InvalidParameter);
  EXPECT_EQ(Measure(u"", font_, {7, 8, 0, 0}, Format(1)), (RectF{7, 8, 0, 0}));
  // The largest accepted em size lays out without trouble.
  EXPECT_FALSE(Ink(u"我", cjk_, 0, 65536, {}, Format(0)).width <= 0);
}

TEST_F(LayoutTest, KeptShapesServeOnlyTheSettingsTheyWereMadeFor) {
  // Each character's shape is kept between layouts. Every row below draws
  // the text differently from the first; each draws the same outlines after
  // all the rows have filled the store as it does from an empty store.
  const FontFamily dejavu = FontFamily::FromName(u"DejaVu Sans");
  struct Case {
    const char* name;
    FontFamily family;
    int32_t style;
    float em;
    bool vertical;
    const char* language;
  } cases[] = {
      {"plain", cjk_, FontStyleRegular, 40, false, ""},
      {"other family", dejavu, FontStyleRegular, 40, false, ""},
      {"bold", cjk_, FontStyleBold, 40, false, ""},
      {"larger", cjk_, FontStyleRegular, 41, false, ""},
      {"vertical", cjk_, FontStyleRegular, 40, true, ""},
      {"traditional Chinese forms", cjk_, FontStyleRegular, 40, false, "zh-Hant"},
  };
  auto draw = [](const Case& c) {
    StringFormat format = Format(0, c.vertical);
    format.SetLanguage(c.language);
    Path p(FillMode::Winding);
    EXPECT_EQ(p.AddString(u"Ag我，骨直Ag", c.family, c.style, c.em, {}, format), Status::Ok);
    return p;
  };
  std::vector<Path> cold;
  for (const Case& c : cases) {
    Shutdown();  // drops what the text layout keeps
    cold.push_back(draw(c));
  }
  for (const Case& c : cases) draw(c);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const Path warm = draw(cases[i]);
    EXPECT_EQ(warm.Verbs(), cold[i].Verbs());
    EXPECT_TRUE(warm.Points() == cold[i].Points());
    if (i > 0) {
      EXPECT_FALSE(cold[i].Points() == cold[0].Points());
    }
  }
}

}  // namespace
}  // namespace calligo::platform::testing
