// Whole-text layout: visual order of bidi runs, mirroring, the font's own
// features, spacing between clusters, wrapping at line-break opportunities,
// stretched lines, and characters no font can draw.
//
// Placement is checked through the outlines: a glyph's outline appended to a
// path is the same points wherever it stands, only moved, so the path of a
// text is compared with the paths of its pieces placed one after the other.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/path.h"
#include "platform/string_format.h"
#include "platform/whole_text.h"
#include "text_support.h"

namespace calligo::platform {
namespace {

class WholeText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::UsePinnedFonts(); }
};

FontFamily Family(std::u16string_view name) {
  FontFamily f = FontFamily::FromName(name);
  EXPECT_TRUE(f.IsValid());
  return f;
}

Path Outlines(std::u16string_view text, const FontFamily& family, float size,
              const WholeTextSettings& settings = {}, PointF origin = {0, 0}) {
  Path p(FillMode::Winding);
  EXPECT_EQ(AddWholeText(p, text, family, FontStyleRegular, size, origin, settings), Status::Ok);
  return p;
}

float Width(std::u16string_view text, const FontFamily& family, float size,
            const WholeTextSettings& settings = {}) {
  const auto m = MeasureWholeText(text, family, FontStyleRegular, size, settings);
  EXPECT_TRUE(m.has_value());
  return m ? m->size.width : -1;
}

int Figures(const Path& p) {
  int n = 0;
  for (PathVerb v : p.Verbs()) n += v == PathVerb::Move ? 1 : 0;
  return n;
}

// The points of `a`, then those of `b` moved right by `dx`.
std::vector<PointF> Joined(const Path& a, const Path& b, float dx) {
  std::vector<PointF> out = a.Points();
  for (PointF p : b.Points()) out.push_back({p.x + dx, p.y});
  return out;
}

void ExpectSamePoints(const std::vector<PointF>& got, const std::vector<PointF>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_NEAR(got[i].x, want[i].x, 1e-3) << "point " << i;
    ASSERT_NEAR(got[i].y, want[i].y, 1e-3) << "point " << i;
  }
}

// Right-to-left letters stand right to left: the path of a Hebrew word is
// its letters drawn from the last (leftmost) to the first (rightmost); a
// left-to-right word the other way round. Mixed text keeps each run's order.
TEST_F(WholeText, RunsStandInVisualOrder) {
  const FontFamily dejavu = Family(u"DejaVu Sans");
  struct Case {
    const char* name;
    std::u16string text, left, right;  // the whole, and what stands left and right
  };
  const Case cases[] = {
      {"Hebrew", u"של", u"ל", u"ש"},
      {"Latin", u"il", u"i", u"l"},
      {"Hebrew then digits in a Hebrew paragraph", u"ש 12", u"12 ", u"ש"},
      {"Latin then Hebrew in a Latin paragraph", u"x של", u"x ", u"של"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Path whole = Outlines(c.text, dejavu, 40);
    const Path left = Outlines(c.left, dejavu, 40);
    const Path right = Outlines(c.right, dejavu, 40);
    ExpectSamePoints(whole.Points(), Joined(left, right, Width(c.left, dejavu, 40)));
  }
}

// A bracket in right-to-left text is mirrored: "(" at the end of a Hebrew
// paragraph stands at its left and is drawn as ")".
TEST_F(WholeText, BracketsMirrorInRightToLeftText) {
  const FontFamily dejavu = Family(u"DejaVu Sans");
  const Path whole = Outlines(u"ש(", dejavu, 40);
  const Path closing = Outlines(u")", dejavu, 40);
  const Path letter = Outlines(u"ש", dejavu, 40);
  ExpectSamePoints(whole.Points(), Joined(closing, letter, Width(u")", dejavu, 40)));
}

// The font's own features are on: kerning pulls "AV" together, "ffi" is one
// ligature glyph, lam and alef join into one glyph, and Arabic letters take
// their joined forms. Features listed with the request switch them off.
TEST_F(WholeText, FontFeaturesApplyUnlessSwitchedOff) {
  const FontFamily serif = Family(u"DejaVu Serif");
  const FontFamily sans = Family(u"DejaVu Sans");
  WholeTextSettings noKern;
  noKern.features = "-kern";
  EXPECT_LT(Width(u"AVATAR", serif, 72), Width(u"AVATAR", serif, 72, noKern) - 10);

  WholeTextSettings noLiga;
  noLiga.features = "-liga";
  EXPECT_LT(Figures(Outlines(u"ffi", serif, 72)), Figures(Outlines(u"ffi", serif, 72, noLiga)));

  // Lam-alef: one glyph narrower than the two letters apart.
  EXPECT_LT(Width(u"لا", sans, 48), Width(u"ل", sans, 48) + Width(u"ا", sans, 48) - 2);
  // Beh joined to beh is not two isolated behs.
  EXPECT_NE(Width(u"بب", sans, 48), 2 * Width(u"ب", sans, 48));
}

// Character spacing goes between clusters, not inside one: "Hello" gains
// four gaps, a letter with a combining accent is one cluster, and a
// negative spacing narrows the same way.
TEST_F(WholeText, SpacingGoesBetweenClusters) {
  const FontFamily dejavu = Family(u"DejaVu Sans");
  struct Case {
    std::u16string text;
    float spacing;
    int gaps;
  };
  const Case cases[] = {
      {u"Hello", 10, 4},
      {u"Hello", -5, 4},
      {u"e\u0301a", 10, 1},  // e + combining acute, then a
      {u"x", 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.spacing) + " over " + std::to_string(c.gaps) + " gaps");
    WholeTextSettings spaced;
    spaced.charSpacing = c.spacing;
    EXPECT_NEAR(Width(c.text, dejavu, 40, spaced), Width(c.text, dejavu, 40) + c.spacing * c.gaps,
                1e-3);
  }
}

struct Lines {
  int count = 0;
  float width = 0;
};

Lines LinesOf(std::u16string_view text, const FontFamily& family, float wrap, int32_t cap = 0) {
  WholeTextSettings s;
  s.wrapWidth = wrap;
  s.charsPerLine = cap;
  const auto m = MeasureWholeText(text, family, FontStyleRegular, 40, s);
  EXPECT_TRUE(m.has_value());
  return m ? Lines{m->lines, m->size.width} : Lines{};
}

// Lines break at opportunities: between words in Latin text, between
// ideographs in CJK text, within a word only when it alone is too wide.
TEST_F(WholeText, WrapsAtLineBreakOpportunities) {
  const FontFamily dejavu = Family(u"DejaVu Sans");
  const FontFamily cjk = Family(u"Noto Sans CJK SC");
  const float word = Width(u"brown", dejavu, 40);
  const float twoWords = Width(u"brown fox", dejavu, 40);

  // Room for two words but not three: "brown fox" / "jumps" (never "fo/x").
  Lines l = LinesOf(u"brown fox jumps", dejavu, twoWords + 1);
  EXPECT_EQ(l.count, 2);
  EXPECT_NEAR(l.width, twoWords, 1e-3);
  // Room for one word: one word a line, trailing spaces hanging.
  l = LinesOf(u"brown brown brown", dejavu, word + 1);
  EXPECT_EQ(l.count, 3);
  EXPECT_NEAR(l.width, word, 1e-3);
  // A word alone wider than the line breaks between its clusters.
  l = LinesOf(u"brownbrown", dejavu, word + 1);
  EXPECT_EQ(l.count, 2);
  EXPECT_LE(l.width, word + 1);
  // Ideographs break anywhere; 40 px each, lines of three.
  l = LinesOf(u"春眠不觉晓处处闻啼", cjk, 125);
  EXPECT_EQ(l.count, 3);
  // A closing full stop never starts a line: it goes along with the
  // ideograph before it.
  l = LinesOf(u"春眠不觉。", cjk, 165);
  EXPECT_EQ(l.count, 2);
  EXPECT_LT(l.width, 125);
  // A cap on clusters breaks at opportunities too: "Plays" stays whole.
  l = LinesOf(u"Plays well", dejavu, 0, 6);
  EXPECT_EQ(l.count, 2);
  EXPECT_NEAR(l.width, Width(u"Plays", dejavu, 40), 1e-3);
}

// Justify stretches wrapped lines to the frame by widening their spaces and
// leaves a paragraph's last line near; distribute stretches every line,
// between clusters where a line has no space.
TEST_F(WholeText, StretchedLinesReachTheFrame) {
  const FontFamily dejavu = Family(u"DejaVu Sans");
  auto rightEdges = [&](std::u16string_view text, WholeTextAlign align, float frame) {
    WholeTextSettings s;
    s.align = align;
    s.wrapWidth = frame;
    s.frameWidth = frame;
    std::vector<float> edges;
    const auto m = MeasureWholeText(text, dejavu, FontStyleRegular, 40, s);
    if (!m) return edges;
    const float lineHeight = m->size.height / static_cast<float>(m->lines);
    const Path p = Outlines(text, dejavu, 40, s);
    edges.assign(static_cast<size_t>(m->lines), 0.0f);
    for (PointF pt : p.Points()) {
      const auto line = static_cast<size_t>(std::floor(pt.y / lineHeight));
      if (line < edges.size()) edges[line] = std::max(edges[line], pt.x);
    }
    return edges;
  };
  const float frame = 300;
  const std::vector<float> justified =
      rightEdges(u"aa bb cc dd ee ff gg hh ii", WholeTextAlign::Justify, frame);
  ASSERT_GE(justified.size(), 2u);
  for (size_t i = 0; i + 1 < justified.size(); ++i) EXPECT_NEAR(justified[i], frame, 4) << i;
  EXPECT_LT(justified.back(), frame - 40);

  const std::vector<float> distributed =
      rightEdges(u"aa bb cc dd ee ff gg hh ii\nabc", WholeTextAlign::Distribute, frame);
  ASSERT_GE(distributed.size(), 3u);
  for (size_t i = 0; i < distributed.size(); ++i) EXPECT_NEAR(distributed[i], frame, 4) << i;
}

// Near and far follow the paragraph's direction: a short Hebrew line under a
// long one stands at the right edge when near.
TEST_F(WholeText, NearAlignmentFollowsTheParagraphDirection) {
  const FontFamily dejavu = Family(u"DejaVu Sans");
  WholeTextSettings s;
  s.frameWidth = 400;
  for (const auto& [text, atRight] : {std::pair{u"של", true}, std::pair{u"xy", false}}) {
    const Path p = Outlines(text, dejavu, 40, s);
    const RectF b = p.ControlBounds();
    EXPECT_EQ(b.Right() > 300, atRight);
    EXPECT_EQ(b.x < 100, !atRight);
  }
}

// A character that no face has is named once; characters that need no glyph
// (spaces, joiners) are not.
TEST_F(WholeText, NamesCharactersNoFontCanDraw) {
  const FontFamily dejavu = Family(u"DejaVu Sans");
  const auto m = MeasureWholeText(u"A\U000F0001 \u200DB\U000F0001", dejavu, FontStyleRegular, 40,
                                  {});
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->missing.size(), 1u);
  EXPECT_EQ(m->missing[0].codePoint, 0xF0001u);
  EXPECT_TRUE(MeasureWholeText(u"AB", dejavu, FontStyleRegular, 40, {})->missing.empty());
}

// Lines stack at the face's line height plus the line spacing; an empty text
// is one empty line; what cannot be laid out is refused.
TEST_F(WholeText, LinesAndRefusals) {
  const FontFamily dejavu = Family(u"DejaVu Sans");
  const auto one = MeasureWholeText(u"a", dejavu, FontStyleRegular, 40, {});
  ASSERT_TRUE(one.has_value());
  WholeTextSettings spaced;
  spaced.lineSpacing = 7;
  const auto three = MeasureWholeText(u"a\r\nb\rc\r", dejavu, FontStyleRegular, 40, spaced);
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(three->lines, 3);
  EXPECT_NEAR(three->size.height, 3 * one->size.height + 14, 1e-3);
  const auto empty = MeasureWholeText(u"", dejavu, FontStyleRegular, 40, {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->lines, 1);
  EXPECT_EQ(empty->size.width, 0);

  for (float size : {0.0f, -1.0f, NAN, 1e9f}) {
    EXPECT_FALSE(MeasureWholeText(u"a", dejavu, FontStyleRegular, size, {}).has_value());
  }
  EXPECT_FALSE(MeasureWholeText(u"a", FontFamily(), FontStyleRegular, 40, {}).has_value());
}


// A CJK font holds the Japanese, Chinese and Korean forms of one code point;
// the language picks one, in whole text and character by character alike.
// Without a language the request draws as it always did.
TEST_F(WholeText, LanguagePicksTheFormsOfCjkFonts) {
  const FontFamily cjk = Family(u"Noto Sans CJK SC");
  auto whole = [&](const char* lang) {
    WholeTextSettings s;
    s.language = lang;
    return Outlines(u"直骨", cjk, 60, s).Points();
  };
  auto cells = [&](const char* lang) {
    Path p(FillMode::Winding);
    StringFormat f;
    f.SetLanguage(lang);
    p.AddString(u"直骨", cjk, FontStyleRegular, 60, RectF{0, 0, 200, 100}, f);
    return p.Points();
  };
  EXPECT_NE(whole("ja"), whole("zh-Hans"));
  EXPECT_NE(whole("zh-Hant-TW"), whole("zh-Hans"));
  EXPECT_EQ(whole("zh-Hans"), whole(""));  // the family's own forms
  EXPECT_NE(cells("ja"), cells("zh-Hans"));
  EXPECT_EQ(cells("zh-Hans"), cells(""));
}

}  // namespace
}  // namespace calligo::platform
