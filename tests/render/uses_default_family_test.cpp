#include <gtest/gtest.h>

#include <string>

#include "render/glyph_paths.h"

namespace calligo::render {
namespace {

TEST(UsesDefaultFamily, YenSignAndBoldVerticalRules) {
  struct Case {
    const char* name;
    std::u16string ch;
    std::u16string face;
    int32_t bold;
    int32_t vertical;
    bool expected;
  };
  const Case cases[] = {
      {"yen, listed name", u"\uFFE5", u"华文行楷", 0, 0, true},
      {"yen, name beginning with a listed one", u"\uFFE5", u"华文行楷 Regular", 0, 0, true},
      {"yen, listed name inside", u"\uFFE5", u"My Vivaldi Pro", 0, 0, true},
      {"yen, last listed name", u"\uFFE5", u"Harlow Solid Italic", 0, 0, true},
      {"yen, lower-case cambria", u"\uFFE5", u"cambria", 0, 0, true},
      {"yen, Cambria with a capital C", u"\uFFE5", u"Cambria", 0, 0, false},
      {"yen, default family", u"\uFFE5", u"黑体", 1, 1, false},
      {"yen, empty face", u"\uFFE5", u"", 0, 0, false},
      {"half-width yen", u"\u00A5", u"cambria", 0, 0, false},
      {"other character in a listed font", u"A", u"cambria", 0, 0, false},
      {"润 bold vertical", u"\u6DA6", u"微软雅黑", 1, 1, true},
      {"芝 bold vertical", u"\u829D", u"微软雅黑", 1, 1, true},
      {"潮 bold vertical, any nonzero", u"\u6F6E", u"微软雅黑", 7, -1, true},
      {"润 bold horizontal", u"\u6DA6", u"微软雅黑", 1, 0, false},
      {"润 vertical not bold", u"\u6DA6", u"微软雅黑", 0, 1, false},
      {"润 face only begins with the name", u"\u6DA6", u"微软雅黑 Bold", 1, 1, false},
      {"润 other face", u"\u6DA6", u"黑体", 1, 1, false},
      {"other character bold vertical", u"\u4E2D", u"微软雅黑", 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UsesDefaultFamily(c.ch, c.face, c.bold, c.vertical), c.expected);
  }
}

}  // namespace
}  // namespace calligo::render
