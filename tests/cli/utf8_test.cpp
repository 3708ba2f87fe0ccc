// UTF-8 read one sequence at a time, as the request reader's text and the
// batch report's escaping read it: well-formed sequences give their code
// point and length, anything else gives 0.

#include <gtest/gtest.h>

#include <string_view>

#include "calligo/text_codec.h"

namespace calligo {
namespace {

TEST(Utf8At, WellFormedSequencesAndEverythingElse) {
  const struct {
    std::string_view bytes;
    size_t length;  // 0: not well-formed
    char32_t cp;
  } cases[] = {
      {"A", 1, U'A'},
      {"\x7F", 1, 0x7F},
      {"\xC2\x80", 2, 0x80},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE6\x88\x91", 3, U'我'},
      {"\xEF\xBF\xBF", 3, 0xFFFF},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC1\xBF", 0, 0},              // overlong
      {"\xE0\x9F\xBF", 0, 0},          // overlong
      {"\xF0\x8F\xBF\xBF", 0, 0},      // overlong
      {"\xED\xA0\x80", 0, 0},          // a surrogate (U+D800)
      {"\xED\xBF\xBF", 0, 0},          // a surrogate (U+DFFF)
      {"\xF4\x90\x80\x80", 0, 0},      // above U+10FFFF
      {"\x80", 0, 0},                  // a continuation byte alone
      {"\xFF", 0, 0},                  // no lead byte
      {"\xE6\x88", 0, 0},              // cut short
      {"\xE6\x41\x91", 0, 0},          // a continuation byte missing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    char32_t cp = 0;
    EXPECT_EQ(Utf8At(c.bytes, 0, cp), c.length);
    if (c.length != 0) {
      EXPECT_EQ(cp, c.cp);
    }
  }
  // Read from inside a longer text; the bytes before and after do not matter.
  char32_t cp = 0;
  EXPECT_EQ(Utf8At("a\xE6\x88\x91z", 1, cp), 3u);
  EXPECT_EQ(cp, U'我');
  EXPECT_EQ(Utf8At("a\xE6\x88", 1, cp), 0u);
}

}  // namespace
}  // namespace calligo
