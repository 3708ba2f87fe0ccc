// The one UTF-16 helper: pairs are one character, lone halves stay lone
// units, and code points go out and come back through a pair unchanged.

#include <gtest/gtest.h>

#include <string>

#include "calligo/utf16.h"

namespace calligo::utf16 {
namespace {

TEST(Utf16, CharactersAndHalves) {
  const struct {
    std::u16string text;
    size_t at;
    size_t units;
    char32_t cp;
    bool trailing;
  } cases[] = {
      {u"a", 0, 1, U'a', false},
      {u"😀", 0, 2, U'😀', false},                 // D83D DE00
      {u"😀", 1, 1, 0xDE00, true},                 // the low half of the pair
      {u"\xD83D", 0, 1, 0xD83D, false},            // a high half at the end
      {u"\xD83Dx", 0, 1, 0xD83D, false},           // a high half before a non-half
      {u"\xDE00\xD83D", 0, 1, 0xDE00, false},      // halves in the wrong order
      {u"\xDE00\xD83D", 1, 1, 0xD83D, false},
      {u"\xDBFF\xDFFF", 0, 2, 0x10FFFF, false},    // the last character
      {u"\xD800\xDC00", 0, 2, 0x10000, false},     // the first beyond U+FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "unit " << c.at << " of " << c.text.size());
    EXPECT_EQ(UnitsAt(c.text, c.at), c.units);
    EXPECT_EQ(CodePointAt(c.text, c.at), c.cp);
    EXPECT_EQ(IsTrailingHalf(c.text, c.at), c.trailing);
  }
}

TEST(Utf16, WellFormedOnlyWhenEveryHalfHasItsPartner) {
  EXPECT_TRUE(IsWellFormed(u""));
  EXPECT_TRUE(IsWellFormed(u"a😀b\xD7FF\xE000"));
  for (const std::u16string& bad : {std::u16string(u"\xD800"), std::u16string(u"a\xDC00"),
                                    std::u16string(u"\xDC00\xD800"), std::u16string(u"😀\xD83D")}) {
    EXPECT_FALSE(IsWellFormed(bad));
  }
}

TEST(Utf16, AppendAndReadBackEveryPlane) {
  for (char32_t cp : {U'\0', U'a', U'\xFFFF', U'\x10000', U'\x1F600', U'\x10FFFF'}) {
    std::u16string text;
    Append(text, cp);
    EXPECT_EQ(text.size(), cp < 0x10000 ? 1u : 2u);
    EXPECT_EQ(CodePointAt(text, 0), cp);
    EXPECT_TRUE(IsWellFormed(text));
  }
}

}  // namespace
}  // namespace calligo::utf16
