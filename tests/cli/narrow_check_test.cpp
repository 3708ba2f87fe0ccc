// --narrow sends what the code page cannot hold as '?': the command names
// those characters on standard error and still renders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/narrow_check.h"
#include "cli_test_util.h"
#include "support/pinned_fonts.h"

namespace calligo::cli {
namespace {

TEST(NarrowCheck, NamesEachLostCharacterOnce) {
  unsetenv("CALLIGO_CODEPAGE");  // CP936
  struct Case {
    const char* name;
    client::Request request;
    std::vector<std::u16string> lost;
  };
  auto narrow = [](std::u16string text) {
    client::Request r;
    r.text = std::move(text);
    r.charWidth = client::CharWidth::Narrow;
    return r;
  };
  client::Request wide = narrow(u"\U0001F600");
  wide.charWidth = client::CharWidth::Wide;
  client::Request affixes = narrow(u"好");
  affixes.prefix = u"\u00C5";  // not in CP936
  affixes.suffix = u"\U0001F600";
  const Case cases[] = {
      {"everything fits", narrow(u"你好, world? ￥"), {}},
      {"a pair is one character", narrow(u"你\U0001F600好"), {u"\U0001F600"}},
      {"each character once, in order", narrow(u"\U0001F600a\u20A9\U0001F600\u20A9"),
       {u"\U0001F600", u"\u20A9"}},
      {"prefix and suffix too", affixes, {u"\u00C5", u"\U0001F600"}},
      {"wide requests lose nothing", wide, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CharactersLostInNarrow(c.request), c.lost);
  }
}

TEST(NarrowCheck, RenderWarnsAndStillRenders) {
  calligo::testing::PinTestFonts();
  unsetenv("CALLIGO_CODEPAGE");
  const calligo::testing::ScratchDir dir;
  const auto lossy = calligo::testing::RunCalligo(
      {"render", "--narrow", "--text", "你好😀", "--size", "20", "--in-process", "-o", dir / "a.png"},
      dir);
  EXPECT_EQ(lossy.exitCode, kExitOk) << lossy.err;
  EXPECT_NE(lossy.err.find("warning"), std::string::npos) << lossy.err;
  EXPECT_NE(lossy.err.find("😀 (U+1F600)"), std::string::npos) << lossy.err;
  EXPECT_EQ(lossy.err.find("你"), std::string::npos) << lossy.err;

  const auto fits = calligo::testing::RunCalligo(
      {"render", "--narrow", "--text", "你好", "--size", "20", "--in-process", "-o", dir / "b.png"},
      dir);
  EXPECT_EQ(fits.exitCode, kExitOk) << fits.err;
  EXPECT_EQ(fits.err.find("warning"), std::string::npos) << fits.err;
}

}  // namespace
}  // namespace calligo::cli
