// Outlines agree with measuring: the text drawn whole lands exactly where the
// characters land when each is drawn alone, centred in its measured box, the
// way the engine draws; and each glyph's ink stays within its box but for the
// glyph's own overhang.

#include <gtest/gtest.h>

#include "calligo/utf16.h"

#include "text_support.h"

namespace calligo::platform::testing {
namespace {

struct DrawCase {
  const char* name;
  std::u16string_view family;
  int32_t style;
  float em;
  int32_t align;
  bool vertical;
  std::u16string_view text;
};

const DrawCase kDrawCases[] = {
    {"default family", u"黑体", FontStyleRegular, 100, 0, false, u"你好，世界！Hello\r\nAgé"},
    {"bold centred with wrap and fallback", u"DejaVu Sans", FontStyleBold, 37, 1, false,
     u"Wrap me 我 x\nline two\n"},
    {"synthesized italic far", u"Noto Sans CJK SC", FontStyleItalic, 50, 2, false, u"abc\rdef"},
    {"vertical centred", u"Noto Sans CJK SC", FontStyleRegular, 60, 1, true,
     u"竖排文字ABC，测试\n第二列「引号」"},
    {"vertical fallback and surrogate pair", u"DejaVu Sans", FontStyleBoldItalic, 30, 0, true,
     u"Ab我\U00020000c"},
};

class TextPathTest : public ::testing::TestWithParam<DrawCase> {
 protected:
  void SetUp() override { UsePinnedFonts(); }
};

// The unit (or surrogate pair) at i, as the engine hands it over.
std::u16string_view CharAt(std::u16string_view text, size_t i) {
  return text.substr(i, utf16::UnitsAt(text, i));
}

TEST_P(TextPathTest, CharactersDrawnInTheirBoxesMatchTheWholeText) {
  const DrawCase& c = GetParam();
  const FontFamily family = FontFamily::FromName(c.family);
  ASSERT_TRUE(family.IsValid());
  const Font font(family, c.em, c.style);
  const StringFormat format = Format(c.align, c.vertical);

  const RectF bounds = Measure(c.text, font, {}, format);
  const RectF rect{bounds.x, bounds.y, bounds.width * 1.01f, bounds.height * 1.01f};
  const auto boxes = UnitBoxes(c.text, font, rect, format);
  ASSERT_EQ(boxes.size(), c.text.size());

  Path whole(FillMode::Winding);
  ASSERT_EQ(whole.AddString(c.text, family, c.style, c.em, rect, format), Status::Ok);
  Path pieces(FillMode::Winding);
  const StringFormat centred = Format(StringAlignmentCenter, c.vertical);
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (IsEmptyBox(boxes[i])) continue;
    const std::u16string_view ch = CharAt(c.text, i);
    Path one(FillMode::Winding);
    ASSERT_EQ(one.AddString(ch, family, c.style, c.em, boxes[i], centred), Status::Ok);
    pieces.Append(one);
    if (one.IsEmpty()) continue;  // a space

    // Ink within the box, widened only by how far the glyph overhangs its
    // own cell when laid out alone.
    SCOPED_TRACE(i);
    const RectF ink = one.ControlBounds();
    const RectF aloneInk = Ink(ch, family, c.style, c.em, {}, Format(0, c.vertical));
    const RectF aloneCell = UnitBoxes(ch, font, {}, Format(0, c.vertical))[0];
    const float tol = 1e-3f * c.em;
    EXPECT_GE(ink.x, boxes[i].x - std::max(0.0f, aloneCell.x - aloneInk.x) - tol) << Show(ink);
    EXPECT_GE(ink.y, boxes[i].y - std::max(0.0f, aloneCell.y - aloneInk.y) - tol) << Show(ink);
    EXPECT_LE(ink.Right(),
              boxes[i].Right() + std::max(0.0f, aloneInk.Right() - aloneCell.Right()) + tol);
    EXPECT_LE(ink.Bottom(),
              boxes[i].Bottom() + std::max(0.0f, aloneInk.Bottom() - aloneCell.Bottom()) + tol);
  }

  ASSERT_FALSE(whole.IsEmpty());
  EXPECT_EQ(pieces.Verbs(), whole.Verbs());
  ASSERT_EQ(pieces.Points().size(), whole.Points().size());
  float worst = 0;
  for (size_t k = 0; k < whole.Points().size(); ++k) {
    worst = std::max({worst, std::abs(pieces.Points()[k].x - whole.Points()[k].x),
                      std::abs(pieces.Points()[k].y - whole.Points()[k].y)});
  }
  EXPECT_LT(worst, 1e-3f * c.em);
  EXPECT_EQ(whole.GetFillMode(), FillMode::Winding);  // left as the caller set it
}

INSTANTIATE_TEST_SUITE_P(Cases, TextPathTest, ::testing::ValuesIn(kDrawCases),
                         [](const ::testing::TestParamInfo<DrawCase>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

TEST(TextPath, OutlinesFollowTheBaselineAndAppend) {
  UsePinnedFonts();
  const FontFamily family = FontFamily::FromName(u"DejaVu Sans");
  // "H" at 100 px: cap height 0.729 em above a baseline one ascender (0.928 em)
  // below the rectangle's top.
  const RectF ink = Ink(u"H", family, FontStyleRegular, 100, {10, 20, 0, 0}, Format(0));
  EXPECT_NEAR(ink.Bottom(), 20 + 100 * 1901.0f / 2048, 0.05f);
  EXPECT_NEAR(ink.height, 100 * 1493.0f / 2048, 0.05f);
  EXPECT_GT(ink.x, 10);
  // Appends to what the path holds, one closed figure per contour.
  Path p;
  p.AddRectangle({0, 0, 1, 1});
  ASSERT_EQ(p.AddString(u"HH", family, 0, 10, {}, Format(0)), Status::Ok);
  EXPECT_EQ(std::count(p.Verbs().begin(), p.Verbs().end(), PathVerb::Move), 3);
  EXPECT_EQ(std::count(p.Verbs().begin(), p.Verbs().end(), PathVerb::Close), 3);
  // Nothing to draw is not a failure.
  Path blank;
  EXPECT_EQ(blank.AddString(u" \r\n\t", family, 0, 10, {}, Format(0)), Status::Ok);
  EXPECT_TRUE(blank.IsEmpty());
}

}  // namespace
}  // namespace calligo::platform::testing
