#include "engine/text_preparation.h"

#include <gtest/gtest.h>

#include "engine/lum_text_base.h"
#include "engine_test_util.h"
#include "platform/platform.h"
#include "support/pinned_fonts.h"

namespace calligo {
namespace {

using testing::Show;

class TextPreparationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::PinTestFonts();
    platform::Startup();
  }
};

enum Direction { kPlain, kCharRev, kLineRev };

LayoutInfo Layout(Direction d, int32_t charsPerLine, int32_t fitMode = 0, int32_t wholeText = 0) {
  LayoutInfo layout;
  layout.charsPerLine = charsPerLine;
  layout.fitMode = fitMode;
  layout.wholeText = wholeText;
  layout.leftToRight = d == kCharRev ? 0 : 1;
  layout.vertical = d == kLineRev ? 1 : 0;
  return layout;
}

TEST_F(TextPreparationTest, SourceAndPreparedText) {
  struct Case {
    const char* name;
    std::u16string text;
    LayoutInfo layout;
    std::u16string source;    // after SetRequest
    std::u16string prepared;  // PrepareText
  };
  const Case cases[] = {
      {"wrap plain", u"abcdefg", Layout(kPlain, 3), u"abcdefg", u"abc\r\ndef\r\ng\r"},
      {"wrap char reversal", u"abcdefg", Layout(kCharRev, 3), u"abcdefg", u"cba\r\nfed\r\ng\r"},
      {"wrap line reversal", u"abcdefg", Layout(kLineRev, 3), u"abcdefg", u"g\r\ndef\r\nabc\r"},
      {"length a multiple of the count", u"abcdef", Layout(kPlain, 3), u"abcdef",
       u"abc\r\ndef\r"},
      {"shorter than the count", u"ab", Layout(kCharRev, 5), u"ab", u"ba\r"},
      {"wrap point on a lone CR", u"ab\rcdefg", Layout(kPlain, 3), u"ab\rcdefg", u"ab\rcdefg\r"},
      {"full line before a bare LF", u"abc\nde", Layout(kPlain, 3), u"abc\nde",
       u"abc\r\n\nde\r"},
      {"own break, char reversal", u"ab\r\ncd", Layout(kCharRev, 5), u"ab\r\ncd",
       u"\rba\r\ndc\r"},
      {"own break, line reversal", u"ab\r\ncd", Layout(kLineRev, 5), u"ab\r\ncd",
       u"cd\r\nab\r\r"},
      {"unwrapped char reversal", u"ab\r\ncd", Layout(kCharRev, 0), u"ba\r\ndc", u"ba\r\ndc\r"},
      {"unwrapped line reversal", u"ab\r\ncd", Layout(kLineRev, 0), u"cd\r\nab", u"cd\r\nab\r"},
      {"line reversal drops a final LF", u"ab\n", Layout(kLineRev, 0), u"ab", u"ab\r"},
      {"line reversal moves an empty last line first", u"ab\n\n", Layout(kLineRev, 0),
       u"\r\nab", u"\r\nab\r"},
      {"char reversal keeps a lone CR behind its units", u"ab\rcd", Layout(kCharRev, 0),
       u"dcba\r", u"dcba\r\r"},
      {"fit mode 2 leaves wrapping to the box", u"abcdefg", Layout(kPlain, 3, 2), u"abcdefg",
       u"abcdefg\r"},
      {"fit mode 2 leaves reversal to the box", u"ab\r\ncd", Layout(kCharRev, 3, 2), u"ab\r\ncd",
       u"ab\r\ncd\r"},
      {"whole text is not rewritten", u"ab\r\ncd", Layout(kCharRev, 0, 0, 1), u"ab\r\ncd",
       u"ab\r\ncd\r"},
      {"reversal keeps a surrogate pair whole", u"a\U0001F600b", Layout(kCharRev, 0),
       u"b\U0001F600a", u"b\U0001F600a\r"},
      {"wrapped reversal keeps a surrogate pair whole", u"a\U0001F600bc", Layout(kCharRev, 3),
       u"a\U0001F600bc", u"\U0001F600a\r\ncb\r"},
      // A wrap point between the halves of a pair moves behind the pair; the
      // pair still counts two units.
      {"wrap point inside a pair, plain", u"姓\U0002000B名\U0001F600好", Layout(kPlain, 2),
       u"姓\U0002000B名\U0001F600好", u"姓\U0002000B\r\n名\U0001F600\r\n好\r"},
      {"wrap point inside a pair, char reversal", u"ab\U0001F600cd", Layout(kCharRev, 3),
       u"ab\U0001F600cd", u"\U0001F600ba\r\ndc\r"},
      {"wrap point inside a pair, line reversal", u"a\U0001F600bc", Layout(kLineRev, 2),
       u"a\U0001F600bc", u"bc\r\na\U0001F600\r"},
      {"pair that ends the count is not split", u"ab\U0001F600cd", Layout(kPlain, 2),
       u"ab\U0001F600cd", u"ab\r\n\U0001F600\r\ncd\r"},
      {"pair moved to a CR makes no break", u"a\U0001F600\rb", Layout(kPlain, 2),
       u"a\U0001F600\rb", u"a\U0001F600\rb\r"},
      {"pair at the end makes no break", u"a\U0001F600", Layout(kPlain, 2), u"a\U0001F600",
       u"a\U0001F600\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontInfo font;
    StyleInfo style;
    LayoutInfo layout = c.layout;
    CLumTextBase engine;
    engine.SetRequest(c.text, &font, &style, &layout);
    EXPECT_EQ(Show(engine.sourceText), Show(c.source));
    EXPECT_EQ(Show(engine.PrepareText()), Show(c.prepared));
  }
}

TEST_F(TextPreparationTest, EmptyTextIsOneCarriageReturnInEveryCase) {
  for (Direction d : {kPlain, kCharRev, kLineRev}) {
    for (int32_t perLine : {0, 3}) {
      for (int32_t fitMode : {0, 2}) {
        SCOPED_TRACE(::testing::Message() << "direction " << d << " perLine " << perLine
                                          << " fitMode " << fitMode);
        FontInfo font;
        StyleInfo style;
        LayoutInfo layout = Layout(d, perLine, fitMode);
        CLumTextBase engine;
        engine.SetRequest(u"", &font, &style, &layout);
        EXPECT_EQ(Show(engine.PrepareText()), "<CR>");
      }
    }
  }
}

TEST_F(TextPreparationTest, AffixesJoinAtSetRequestOnly) {
  FontInfo font;
  StyleInfo style;
  LayoutInfo layout = Layout(kCharRev, 0);
  CLumTextBase engine;
  engine.SetAffixes(u"<", u"!");
  engine.SetRequest(u"ab", &font, &style, &layout);
  EXPECT_EQ(Show(engine.sourceText), "!ba<");
  engine.SetAffixes(u"x", u"y");
  EXPECT_EQ(Show(engine.sourceText), "!ba<");
}

TEST_F(TextPreparationTest, NoFontInfoGivesEmptyText) {
  CLumTextBase engine;
  engine.sourceText = u"abc";
  EXPECT_EQ(engine.PrepareText(), u"");
}

// The request's whole-text rules: whole text works horizontally, and whole
// text that asked for vertical lines gets them in reverse order.
TEST_F(TextPreparationTest, RequestTextAppliesTheWholeTextRules) {
  struct Case {
    const char* name;
    int32_t wholeText;
    int32_t vertical;
    std::u16string prepared;
    int32_t verticalAfter;
  };
  const Case cases[] = {
      {"whole text, vertical asked", 1, 1, u"L3\r\nL2\r\nL1\r\n", 0},
      {"whole text, horizontal", 1, 0, u"L1\r\nL2\r\nL3\r", 0},
      {"characters, vertical", 0, 1, u"L3\r\nL2\r\nL1\r", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontInfo font;
    StyleInfo style;
    LayoutInfo layout = Layout(kPlain, 0, 0, c.wholeText);
    layout.vertical = c.vertical;
    CLumTextBase engine;
    engine.SetRequest(u"L1\r\nL2\r\nL3", &font, &style, &layout);
    EXPECT_EQ(Show(engine.PrepareRequestText()), Show(c.prepared));
    // The engine works on in that direction; the record keeps what it asked.
    EXPECT_EQ(engine.settings.vertical, c.verticalAfter);
    EXPECT_EQ(layout.vertical, c.vertical);
  }
}

TEST(SplitAtDelimiter, Examples) {
  const struct {
    std::u16string text;
    std::u16string delimiter;
    std::vector<std::u16string> pieces;
  } cases[] = {
      {u" a \r\n b \r\n c ", u"\r\n", {u"a", u"b", u" c "}},
      {u"no delimiter ", u"\r\n", {u"no delimiter "}},
      {u"", u"\r\n", {u""}},
      {u"\r\n\r\n", u"\r\n", {u"", u"", u""}},
      {u"x\r\n", u"\r\n", {u"x", u""}},
      {u"\u3000全角\u3000\r\nb", u"\r\n", {u"全角", u"b"}},
      {u"a, b,c", u",", {u"a", u"b", u"c"}},
      {u"lone\rCR\nLF", u"\r\n", {u"lone\rCR\nLF"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pieces.size()));
    EXPECT_EQ(SplitAtDelimiter(c.text, c.delimiter), c.pieces);
  }
}

TEST(SplitAtDelimiter, WholeTextLineReversal) {
  // The closing CR is no part of the last line: no lone CR before its CR LF.
  EXPECT_EQ(ReverseLineOrder(u"L1\r\nL2\r\nL3\r"), u"L3\r\nL2\r\nL1\r\n");
  EXPECT_EQ(ReverseLineOrder(u"one\r"), u"one\r\n");
  // A lone CR inside a line stays.
  EXPECT_EQ(ReverseLineOrder(u"a\rb\r\nc\r"), u"c\r\na\rb\r\n");
}

}  // namespace
}  // namespace calligo
