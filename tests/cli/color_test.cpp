// Colours as CSS writes them, and 0xAARRGGBB as the one alpha-first form.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "calligo/color.h"

namespace calligo::cli {
namespace {

TEST(Colors, CssFormsAndTheAlphaFirstForm) {
  const struct {
    const char* text;
    std::optional<uint32_t> argb;
  } cases[] = {
      // Hex: red first, alpha last.
      {"#102030", 0xFF102030},
      {"#ff000080", 0x80FF0000},  // half-transparent red, not opaque navy
      {"#80102030", 0x30801020},
      {"#abc", 0xFFAABBCC},
      {"#abc8", 0x88AABBCC},
      {"0x80102030", 0x80102030},  // the request's own order
      {"0XFF0000FF", 0xFF0000FF},
      // Functions, both argument syntaxes, clamped as CSS clamps.
      {"rgb(255, 0, 0)", 0xFFFF0000},
      {"rgb(255 128 0)", 0xFFFF8000},
      {"RGB( 0 , 0 , 255 )", 0xFF0000FF},
      {"rgba(255, 0, 0, 0.5)", 0x80FF0000},
      {"rgb(255 0 0 / 50%)", 0x80FF0000},
      {"rgba(0, 0, 0, 0)", 0x00000000},
      {"rgb(100%, 50%, 0%)", 0xFFFF8000},
      {"rgb(300, -5, 127.6)", 0xFFFF0080},
      {"hsl(0, 100%, 50%)", 0xFFFF0000},
      {"hsl(120 100% 25%)", 0xFF008000},
      {"hsl(240, 100%, 50%)", 0xFF0000FF},
      {"hsl(-120, 100%, 50%)", 0xFF0000FF},
      {"hsl(0.5turn 100% 50%)", 0xFF00FFFF},
      {"hsla(60, 100%, 50%, 0.25)", 0x40FFFF00},
      {"hsl(0 0% 50% / 1)", 0xFF808080},
      // Names, case ignored.
      {"red", 0xFFFF0000},
      {"RebeccaPurple", 0xFF663399},
      {"aliceblue", 0xFFF0F8FF},
      {"yellowgreen", 0xFF9ACD32},
      {"transparent", 0x00000000},
      {" white ", 0xFFFFFFFF},
      // Refused.
      {"#12345", std::nullopt},
      {"#GGGGGG", std::nullopt},
      {"0x123", std::nullopt},
      {"reddish", std::nullopt},
      {"grey50", std::nullopt},
      {"rgb(1, 2)", std::nullopt},
      {"rgb(1 2 3 4)", std::nullopt},
      {"rgb(1, 2, 3 / 1)", std::nullopt},
      {"rgb(1 2 / 3)", std::nullopt},
      {"rgb(1px, 2, 3)", std::nullopt},
      {"rgb(1, 2, 3", std::nullopt},
      {"hsl(10, 20%, 30%, 1, 1)", std::nullopt},
      {"hsl(10foo, 20%, 30%)", std::nullopt},
      {"cmyk(1, 2, 3, 4)", std::nullopt},
      {"rgb(nan, 0, 0)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseColor(c.text), c.argb);
  }
}

TEST(Colors, WrittenAlphaFirstAndReadBackUnchanged) {
  for (const uint32_t argb : {0x0080FFFFu, 0x80FF0000u, 0xFFFFFFFFu, 0x00000000u}) {
    const std::string text = FormatColor(argb);
    EXPECT_TRUE(text.starts_with("0x")) << text;
    EXPECT_EQ(ParseColor(text), argb) << text;
  }
  EXPECT_EQ(FormatColor(0x0080FFFF), "0x0080FFFF");
}

}  // namespace
}  // namespace calligo::cli
